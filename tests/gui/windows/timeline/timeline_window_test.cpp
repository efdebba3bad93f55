// The timeline window through the real widget: the form's objects and actions after the
// construction step, the filled drop-downs against the time-per-division table and the system
// variables, the pane records and input handlers, the splitter's minimum pane height under a
// mouse drag, the focus pane, and a grab whose sampled pixels show the splitter handle and the
// legend title (on a real X server as well).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/styleids.h"
#include "core/hostif.h"
#include "core/itrace.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDevice_priv.h"
#include "gui/framework/viewtick.h"
#include "gui/widgets/CDockablePopup.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/CLongRangeScrollBar.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTimelineInputHandler.h"
#include "gui/windows/timeline/CTimelinePainter.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/timeline/plotinfo.h"
#include "gui/windows/timeline/graph.h"
#include "gui/framework/dsample.h"
#include "gui/framework/power.h"
#include "gui/windows/timeline/timeline.h"
#include "tests/gui/windows/timeline/timeline_test_util.h"
#include "tests/support/test_app.h"
#include "values/CExpression.h"

namespace {

const U64 MAX64 = 9223372036854775807ull;

// A window made with the given sampling speeds, destroyed before the next is made (the graph
// painters number their panes from 0 per living set).
std::unique_ptr<CTimelineWindow> _MakeWindow(I64 PowerSpeed = 0, I64 DataSpeed = 1000) {
  TEST_App("gui_timeline_window_test");
  SYSVAR_SetInt(VAR_POWER_SAMPLING_SPEED, PowerSpeed);
  SYSVAR_SetInt(VAR_HSS_SPEED, DataSpeed);
  return std::unique_ptr<CTimelineWindow>(new CTimelineWindow);
}

QStringList _Items(const QComboBox* p) {
  QStringList Items;
  for (int i = 0; i < p->count(); i++)
    Items << p->itemText(i);
  return Items;
}

// "<n> <unit> / Div" in picoseconds; -1 for another text.
I64 _TextToPs(const QString& Text) {
  static const QRegularExpression Re(QStringLiteral("^(\\d+) (ns|us|ms|s) / Div$"));
  const QRegularExpressionMatch m = Re.match(Text);
  if (!m.hasMatch()) return -1;
  const QString Unit = m.captured(2);
  const I64 Scale = Unit == "ns"   ? 1000ll
                    : Unit == "us" ? 1000000ll
                    : Unit == "ms" ? 1000000000ll
                                   : 1000000000000ll;
  return m.captured(1).toLongLong() * Scale;
}

} // namespace

TEST(TimelineWindow, SetupEdgeCases) {
  struct CASE {
    const char* sWhat;
    I64 PowerSpeed;
    I64 DataSpeed;
    std::function<void(CTimelineWindow*)> Check;
  };
  const CASE aCases[] = {
      {"pane buttons and three actions checked after set-up", 0, 1000,
       [](CTimelineWindow* w) {
         const GRAPH_WINDOW_FORM& f = w->Form();
         for (QToolButton* p : {f.buttonShowData, f.buttonShowPower, f.buttonShowCode}) {
           EXPECT_TRUE(p->isCheckable() && p->isChecked()) << p->objectName().toStdString();
           EXPECT_EQ(p->focusPolicy(), Qt::NoFocus);
         }
         for (GRAPH_ACTION a : {GA_SHOW_LEGEND, GA_SHOW_TOOLBAR, GA_AUTO_FIT_HEIGHT})
           EXPECT_TRUE(w->Action(a)->isChecked()) << w->Action(a)->objectName().toStdString();
         for (GRAPH_ACTION a : {GA_DRAW_POINTS, GA_AUTO_SCROLL, GA_SHOW_DATA})
           EXPECT_TRUE(w->Action(a)->isCheckable() && !w->Action(a)->isChecked());
         for (GRAPH_ACTION a : {GA_SET_COLOR, GA_SHOW_ALL, GA_RESET_COLORS})
           EXPECT_FALSE(w->Action(a)->isCheckable());
       }},
      {"clear-event items in order", 0, 1000,
       [](CTimelineWindow* w) {
         EXPECT_EQ(_Items(w->Form().comboBoxClearEvent),
                   QStringList({"Clear On Reset", "Clear On Resume", "Clear Never"}));
       }},
      {"legends at 70, 20 and 80, 20 in their painters", 0, 1000,
       [](CTimelineWindow* w) {
         const GRAPH_WINDOW_FORM& f = w->Form();
         EXPECT_EQ(f.widgetDataLegend->parentWidget(), f.graphPainterData);
         EXPECT_EQ(f.widgetDataLegend->geometry(), QRect(70, 20, 171, 141));
         EXPECT_EQ(f.widgetPowerLegend->parentWidget(), f.graphPainterPower);
         EXPECT_EQ(f.widgetPowerLegend->geometry(), QRect(70, 20, 171, 141));
         EXPECT_EQ(f.widgetCodeLegend->parentWidget(), f.timelinePainter);
         EXPECT_EQ(f.widgetCodeLegend->geometry(), QRect(80, 20, 161, 71));
       }},
      {"36 time-scale items matching the time-per-division table", 0, 1000,
       [](CTimelineWindow* w) {
         const QStringList Items = _Items(w->Form().comboBoxTimeScale);
         ASSERT_EQ(Items.size(), 36);
         for (int i = 0; i < PLOT_NUM_TIME_SCALES; i++)
           EXPECT_EQ(_TextToPs(Items[i]), PLOT_GetTableTimePerDiv(i)) << Items[i].toStdString();
         EXPECT_EQ(Items[PLOT_FIT_WIDTH_ITEM], "Fit Width");
         EXPECT_EQ(Items[PLOT_SLIDER_ITEM], "Continuous");
       }},
      {"a new window at the form's 100 us per division, not at 1 ns", 0, 1000,
       [](CTimelineWindow* w) {
         EXPECT_EQ(w->Form().comboBoxTimeScale->currentText(), "100 us / Div");
       }},
      {"Off selected for a power speed of Off", 0, 1000,
       [](CTimelineWindow* w) {
         EXPECT_EQ(w->Form().comboBoxPowerSamplingFreq->currentText(), "Off");
         EXPECT_EQ(_Items(w->Form().comboBoxPowerSamplingFreq),
                   SYSVAR_GetChoiceNames(SYSVAR_GetEntry(VAR_POWER_SAMPLING_SPEED)));
       }},
      {"a listed power speed and data speed selected", 5000, 1000,
       [](CTimelineWindow* w) {
         EXPECT_EQ(w->Form().comboBoxPowerSamplingFreq->currentText(), "5 kHz");
         EXPECT_EQ(w->Form().comboBoxDataSamplingFreq->currentText(), "1 kHz");
       }},
      {"the first data item kept for 1 Hz", 0, 1,
       [](CTimelineWindow* w) {
         EXPECT_EQ(w->Form().comboBoxDataSamplingFreq->currentIndex(), 0);
         EXPECT_EQ(w->Form().comboBoxDataSamplingFreq->count(), 9);
       }},
      {"hidden averaging and pin drop-downs present and filled", 0, 1000,
       [](CTimelineWindow* w) {
         const GRAPH_WINDOW_FORM& f = w->Form();
         for (QComboBox* p : {f.comboBoxPinCursor, f.comboBoxAvgFilterTime, f.comboBoxAvgFilterLen})
           EXPECT_TRUE(p->isHidden()) << p->objectName().toStdString();
         EXPECT_EQ(f.comboBoxPinCursor->count(), 11);
         EXPECT_EQ(f.comboBoxAvgFilterTime->count(), 11);
         EXPECT_EQ(_Items(f.comboBoxAvgFilterLen),
                   QStringList({"Off", "10 Samples", "100 Samples", "1000 Samples"}));
         EXPECT_EQ(_Items(f.comboBoxTimeStamps), QStringList({"Time", "Cycles"}));
         EXPECT_TRUE(f.labelSetOffset->isHidden());
       }},
      {"the code pane's draw-points control is the data pane's check box", 0, 1000,
       [](CTimelineWindow* w) {
         const GRAPH_WINDOW_FORM& f = w->Form();
         EXPECT_EQ(w->GetControls(PLOTPANE_CODE)->DrawPoints, f.checkBoxDrawPointsData);
         EXPECT_EQ(w->GetControls(PLOTPANE_DATA)->DrawPoints, f.checkBoxDrawPointsData);
         EXPECT_EQ(w->GetControls(PLOTPANE_POWER)->DrawPoints, f.checkBoxDrawPointsPower);
         EXPECT_EQ(w->GetControls(PLOTPANE_CODE)->VerticalScrollBar, f.scrollBarCodeY);
         EXPECT_EQ(w->GetControls(PLOTPANE_DATA)->CursorScrollBar, nullptr);
         CLongRangeScrollBar* pCursor = w->GetControls(PLOTPANE_CODE)->CursorScrollBar;
         ASSERT_NE(pCursor, nullptr);
         EXPECT_EQ(pCursor->parent(), nullptr);
         EXPECT_EQ(pCursor->Maximum64(), MAX64);
         const auto* k = static_cast<PLOT_CODE_CONTROLS*>(w->GetControls(PLOTPANE_CODE));
         EXPECT_EQ(k->GoToStartAction, w->Action(GA_GOTO_FUNC_START));
         EXPECT_EQ(k->PrevExecutionAction, w->Action(GA_GOTO_PREV_EXEC));
         EXPECT_EQ(k->InstCountLabel, f.labelFunctionInfo);
         EXPECT_EQ(k->InstCountTextLabel, f.labelFunctionInfoText);
         // Each pane has its own placeholder actions, not shown in any menu.
         EXPECT_NE(w->GetControls(0)->FitHeightAction, w->GetControls(1)->FitHeightAction);
         EXPECT_NE(w->GetControls(0)->FitHeightAction, w->Action(GA_FIT_HEIGHT));
         EXPECT_TRUE(w->GetControls(0)->AutoFitHeightAction->isCheckable());
       }},
      {"scroll bars and slider prepared", 0, 1000,
       [](CTimelineWindow* w) {
         const GRAPH_WINDOW_FORM& f = w->Form();
         for (CLongRangeScrollBar* p :
              {f.scrollBarX, f.scrollBarDataY, f.scrollBarPowerY, f.scrollBarCodeY}) {
           EXPECT_EQ(p->Maximum64(), MAX64) << p->objectName().toStdString();
           EXPECT_EQ(p->Value64(), 0u);
           EXPECT_EQ(p->maximum(), 2147483647);
           EXPECT_TRUE(p->testAttribute(Qt::WA_NoMousePropagation));
         }
         for (CLongRangeScrollBar* p : {f.scrollBarDataY, f.scrollBarPowerY, f.scrollBarCodeY})
           EXPECT_TRUE(p->invertedAppearance() && p->orientation() == Qt::Vertical);
         EXPECT_EQ(f.sliderTimeScale->minimum(), -2147483647);
         EXPECT_EQ(f.sliderTimeScale->singleStep(), 85899345);
         EXPECT_TRUE(f.sliderTimeScale->isHidden());
         EXPECT_TRUE(f.sliderTimeScale->invertedAppearance());
       }},
      {"painters on panes 0 and 1, handlers registered with their painters", 0, 1000,
       [](CTimelineWindow* w) {
         const GRAPH_WINDOW_FORM& f = w->Form();
         EXPECT_EQ(f.graphPainterData->Pane(), 0);
         EXPECT_EQ(f.graphPainterPower->Pane(), 1);
         CPlotPainter* const apPainter[] = {f.graphPainterData, f.graphPainterPower,
                                            f.timelinePainter};
         for (int n = 0; n < PLOTPANE_NUM; n++) {
           CPlotInputHandler* p = w->GetInputHandler(n);
           ASSERT_NE(p, nullptr);
           EXPECT_EQ(PLOTPANE_GetHandler(n), p);
           EXPECT_EQ(p->GetPainter(), apPainter[n]);
           EXPECT_EQ(p->GetPlotInfo(), w->GetPlotInfo(n));
           EXPECT_EQ(apPainter[n]->GetPlotInfo(), w->GetPlotInfo(n));
           EXPECT_TRUE(apPainter[n]->acceptDrops());
         }
         EXPECT_NE(qobject_cast<CTimelineInputHandler*>(w->GetInputHandler(PLOTPANE_CODE)),
                   nullptr);
         EXPECT_EQ(w->focusProxy(), f.graphPainterData);
         EXPECT_EQ(w->contextMenuPolicy(), Qt::CustomContextMenu);
         ASSERT_NE(w->GetPeriodicTimer(), nullptr);
         EXPECT_TRUE(w->GetPeriodicTimer()->isActive()); // the first rounds build the graphs
         EXPECT_EQ(w->GetPeriodicTimer()->interval(), 5);
         EXPECT_FALSE(w->GetPeriodicTimer()->isSingleShot());
       }},
      {"window-local shortcuts on the window, restricted contexts", 0, 1000,
       [](CTimelineWindow* w) {
         const QList<QAction*> Actions = w->actions();
         for (GRAPH_ACTION a : {GA_AUTO_FIT_HEIGHT, GA_GO_TO_TIME, GA_SHOW_CODE, GA_GOTO_PREV_FUNC})
           EXPECT_TRUE(Actions.contains(w->Action(a))) << w->Action(a)->objectName().toStdString();
         EXPECT_FALSE(Actions.contains(w->Action(GA_SET_COLOR)));
         int ShiftL = 0;
         for (int a = 0; a < GA_NUM; a++) {
           if (w->Action((GRAPH_ACTION)a)->shortcut() == QKeySequence("Shift+L")) {
             ShiftL++;
             EXPECT_EQ(w->Action((GRAPH_ACTION)a)->shortcutContext(),
                       Qt::WidgetWithChildrenShortcut);
           }
         }
         EXPECT_EQ(ShiftL, 4);
         EXPECT_EQ(w->Action(GA_FIT_WIDTH)->shortcutContext(), Qt::WindowShortcut);
         EXPECT_EQ(w->Action(GA_GOTO_NEXT_EXEC)->shortcut(), QKeySequence("Ctrl+Shift+Right"));
         EXPECT_FALSE(w->Action(GA_GO_TO_TIME)->isIconVisibleInMenu());
       }},
      {"every icon the form names exists", 0, 1000,
       [](CTimelineWindow* w) {
         int WithIcon = 0;
         for (int a = 0; a < GA_NUM; a++) {
           QAction* p = w->Action((GRAPH_ACTION)a);
           if (p->icon().isNull()) continue;
           WithIcon++;
           EXPECT_FALSE(p->icon().pixmap(16, 16).isNull()) << p->objectName().toStdString();
         }
         EXPECT_EQ(WithIcon, 9);
         EXPECT_FALSE(w->Form().buttonZoomIn->icon().pixmap(16, 16).isNull());
         EXPECT_FALSE(w->Form().buttonZoomOut->icon().pixmap(16, 16).isNull());
         EXPECT_EQ(w->Form().buttonZoomIn->shortcut(), QKeySequence("+"));
       }},
      {"the average value in the fixed-pitch font at 10 points", 0, 1000,
       [](CTimelineWindow* w) {
         const QFont Font = w->Form().labelAveragePowerValue->font();
         EXPECT_EQ(Font.family(), GetAppFont(FONT_ASM_CODE).family());
         EXPECT_EQ(Font.pointSize(), 10);
         EXPECT_EQ(w->Form().labelAveragePowerValue->text(), "10.5 mA");
         EXPECT_EQ(w->Form().labelSetOffset->text(),
                   "Set offset to code and press enter. Press Esc to cancel.");
       }},
      {"the tool bar carries the control frame", 0, 1000,
       [](CTimelineWindow* w) {
         const GRAPH_WINDOW_FORM& f = w->Form();
         EXPECT_EQ(f.frameToolbar->parentWidget(), f.toolBar);
         EXPECT_EQ(w->toolBarArea(f.toolBar), Qt::TopToolBarArea);
         EXPECT_FALSE(f.toolBar->isMovable());
         EXPECT_EQ(f.buttonShowData->minimumWidth(), f.buttonShowPower->sizeHint().width());
       }},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    std::unique_ptr<CTimelineWindow> w = _MakeWindow(c.PowerSpeed, c.DataSpeed);
    c.Check(w.get());
  }
  SYSVAR_SetInt(VAR_POWER_SAMPLING_SPEED, 0);
  SYSVAR_SetInt(VAR_HSS_SPEED, 1000);
}

// The periodic update runs only while a source of the acquisition tick acquires or the panes
// have work left: its first rounds build the graphs, then the idle window wakes nothing; the
// tick's notice of an acquiring source wakes it, it runs at its rate while that source does and
// stops after it. Before, a 5 ms timer ran from the window's construction on.
TEST(TimelineWindow, PeriodicUpdateRunsOnlyWhileSomethingAcquires) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  CTickSource* p = w->GetPeriodicTimer();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->interval(), 5);
  EXPECT_FALSE(p->isSingleShot());
  EXPECT_FALSE(p->Acquires());
  EXPECT_TRUE(p->isActive()) << "the first rounds build the graphs";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p->isActive(); }, 20000));
  EXPECT_FALSE(CViewTick::GetInstance()->IsRunning());
  int Rounds = 0;
  QObject::connect(p, &CTickSource::timeout, [&Rounds] { ++Rounds; });
  CTickSource Reads(nullptr, "reads");
  Reads.setInterval(5);
  Reads.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Rounds >= 3; }, 20000));
  EXPECT_TRUE(p->isActive());
  Reads.stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p->isActive(); }, 20000));
  EXPECT_FALSE(CViewTick::GetInstance()->IsRunning());
  EXPECT_TRUE(CViewTick::GetInstance()->GetStartedNames().isEmpty());
}

TEST(TimelineWindow, FillComboSkipsEmptyTexts) {
  TEST_App("gui_timeline_window_test");
  QComboBox Combo;
  Combo.addItem("old");
  Combo.setMinimumWidth(80);
  CTimelineWindow::FillComboFromList(&Combo, {"a", "", "b"});
  EXPECT_EQ(_Items(&Combo), QStringList({"a", "b"}));
  EXPECT_EQ(Combo.minimumWidth(), 0);
}

// The focus pane is the first shown of code, data and power; the code painter when none is.
TEST(TimelineWindow, FocusPane) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  const GRAPH_WINDOW_FORM& f = w->Form();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  struct CASE {
    bool Data, Power, Code;
    QWidget* pFocus;
  };
  const CASE aCases[] = {
      {true, true, true, f.timelinePainter},
      {true, true, false, f.graphPainterData},
      {false, true, false, f.graphPainterPower},
      {false, false, false, f.timelinePainter},
  };
  for (const CASE& c : aCases) {
    f.widgetData->setVisible(c.Data);
    f.widgetPower->setVisible(c.Power);
    f.widgetCode->setVisible(c.Code);
    EXPECT_EQ(w->GetFocusPane(), c.pFocus) << c.Data << c.Power << c.Code;
  }
}

// The code pane's handler's selections leave the window as its own signals.
TEST(TimelineWindow, CodeHandlerSignalsForwarded) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  auto* pCode = qobject_cast<CTimelineInputHandler*>(w->GetInputHandler(PLOTPANE_CODE));
  ASSERT_NE(pCode, nullptr);
  QSignalSpy Inst(w.get(), &CWindow::InstSelected);
  QSignalSpy Loc(w.get(), qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected));
  emit pCode->InstSelected(0x1234);
  emit pCode->SrcLocSelected(CSrcLoc(), 2);
  ASSERT_EQ(Inst.count(), 1);
  EXPECT_EQ(Inst.at(0).at(0).toULongLong(), 0x1234u);
  ASSERT_EQ(Loc.count(), 1);
  EXPECT_EQ(Loc.at(0).at(1).toInt(), 2);
}

// Dragging a splitter handle far up stops at the pane's minimum height: 30 pixels, and the
// lowest pane's time axis below them.
TEST(TimelineWindow, SplitterKeepsPanesAtLeast30Pixels) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  const GRAPH_WINDOW_FORM& f = w->Form();
  w->resize(766, 561);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  for (int Handle : {1, 2}) {
    QSplitterHandle* h = f.splitter->handle(Handle);
    ASSERT_NE(h, nullptr);
    const QPoint Mid(h->width() / 2, 0);
    QTest::mousePress(h, Qt::LeftButton, {}, Mid);
    QTest::mouseMove(h, Mid - QPoint(0, 2000));
    QTest::mouseRelease(h, Qt::LeftButton, {}, Mid - QPoint(0, 2000));
  }
  const int Axis = f.timelinePainter->GetTimeAxisRect().height();
  EXPECT_GT(Axis, 0);
  for (QWidget* p : {f.widgetData, f.widgetPower, f.widgetCode}) {
    const int Min = p == f.widgetCode ? 30 + Axis : 30;
    EXPECT_GE(p->height(), Min) << p->objectName().toStdString();
    EXPECT_EQ(p->minimumHeight(), Min) << p->objectName().toStdString();
  }
  EXPECT_FALSE(f.splitter->childrenCollapsible());
}

// The grab: the splitter handle in its style sheet's grey and an unfocused legend title's grey
// 218.
TEST(TimelineWindow, GrabShowsFormColours) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  const GRAPH_WINDOW_FORM& f = w->Form();
  w->resize(766, 561);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QSplitterHandle* pHandle = f.splitter->handle(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pHandle->isVisible() && pHandle->height() >= 1; }));
  const QImage Shot = w->grab().toImage();
  const QString Dir = qEnvironmentVariable("TAVIO_SCREENSHOT_DIR");
  if (!Dir.isEmpty()) {
    QDir().mkpath(Dir);
    Shot.save(Dir + "/timeline_window_" + QGuiApplication::platformName() + ".png");
  }
  const qreal k = Shot.devicePixelRatio();
  const QPoint HandleAt = pHandle->mapTo(w.get(), QPoint(5, pHandle->height() / 2));
  EXPECT_EQ(QColor(Shot.pixel(HandleAt * k)), QColor(100, 100, 100));
  // The legend of a pane without the focus (the data pane has it: its title takes the focus
  // colour).
  const QPoint TitleAt = f.framePowerTitle->mapTo(
      w.get(), QPoint(f.framePowerTitle->width() - 2, f.framePowerTitle->height() / 2));
  EXPECT_EQ(QColor(Shot.pixel(TitleAt * k)), QColor(218, 218, 218));
  EXPECT_TRUE(f.widgetDataLegend->isVisible());
  EXPECT_TRUE(f.toolBar->isVisible());
  EXPECT_TRUE(f.scrollBarX->isVisible());
}

// Every icon the timeline and its two sampling windows carry (their actions, buttons and window
// icons, the windows' shared ones included) comes from the icon cache, so its file is read once,
// when first drawn, not when the window is made; and each shows its file: Qt's own reading of
// it, at its size and at 16x16, enabled and disabled. An icon with no row fails, and so does a
// row no window carries: the table lists them all.
TEST(TimelineWindow, IconsComeFromTheCacheAndShowTheirFiles) {
  struct CASE {
    const char* sWindow; // "timeline", "data" or "power"
    const char* sObject; // the action's or button's object name; "" the window's own icon
    const char* sFile;   // the compiled-in icon file
  };
  const CASE aCase[] = {
      {"timeline", "actionGraphWindowGoToTime", "clock-frame.png"},
      {"timeline", "actionGraphWindowSetColor", "paint-brush.png"},
      {"timeline", "actionGraphWindowResetColors", "colors-reset.png"},
      {"timeline", "actionGraphWindowGotoFuncEnd", "arrow-right-small.png"},
      {"timeline", "actionGraphWindowGotoFuncStart", "arrow-left-small.png"},
      {"timeline", "actionGraphWindowGotoNextFunc", "arrow-right-small.png"},
      {"timeline", "actionGraphWindowGotoPrevFunc", "arrow-left-small.png"},
      {"timeline", "actionGraphWindowGotoNextExec", "arrow-right-small.png"},
      {"timeline", "actionGraphWindowGotoPrevExec", "arrow-left-small.png"},
      {"timeline", "buttonZoomOut", "minus-white.png"},
      {"timeline", "buttonZoomIn", "plus-white.png"},
      {"timeline", "actionWinClear", "broom.png"},
      {"timeline", "actionWinExport", "drive-download.png"},
      {"data", "", "window-symbol-trace.png"},
      {"data", "actionDataGraphRemove", "cross-script.png"},
      {"data", "actionDataGraphAdd", "signal-add.png"},
      {"data", "actionWinAdd", "symbol-plus.png"},
      {"data", "actionWinClear", "broom.png"},
      {"data", "actionWinExport", "drive-download.png"},
      {"data", "actionExpandAll", "toggle-small-expand-all.png"},
      {"data", "actionCollapseAll", "toggle-small-all.png"},
      {"data", "actionGotoTime", "clock-frame.png"},
      {"data", "actionExport", "drive-download.png"},
      {"power", "actionWinClear", "broom.png"},
      {"power", "actionWinExport", "drive-download.png"},
      {"power", "actionGotoTime", "clock-frame.png"},
      {"power", "actionExport", "drive-download.png"},
  };
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  CDataSamplingWindow* pData = CDataSamplingWindow::GetIfCreated();
  CPowerSamplingWindow* pPower = CPowerSamplingWindow::GetIfCreated();
  ASSERT_NE(pData, nullptr);
  ASSERT_NE(pPower, nullptr);
  const auto _Row = [&](const char* sWindow, const QString& Object) -> const CASE* {
    for (const CASE& c : aCase) {
      if (qstrcmp(sWindow, c.sWindow) == 0 && Object == QLatin1String(c.sObject)) return &c;
    }
    return nullptr;
  };
  QSet<const CASE*> Seen;
  const auto _Check = [&](const char* sWindow, const QString& Object, const QIcon& Icon) {
    SCOPED_TRACE(std::string(sWindow) + " " + Object.toStdString());
    const CASE* pRow = _Row(sWindow, Object);
    ASSERT_NE(pRow, nullptr) << "an icon the table does not list";
    Seen.insert(pRow);
    const QString File = QLatin1String(pRow->sFile);
    EXPECT_EQ(Icon.cacheKey(), GetIcon(File).cacheKey())
        << "not the cached icon of " << pRow->sFile;
    const QIcon Read(QStringLiteral(":/Resources/Icons/") + File);
    ASSERT_FALSE(Read.isNull());
    EXPECT_EQ(Icon.availableSizes(), Read.availableSizes());
    for (const QSize& Size : {Read.availableSizes().value(0), QSize(16, 16)}) {
      for (const QIcon::Mode Mode : {QIcon::Normal, QIcon::Disabled}) {
        EXPECT_EQ(Icon.pixmap(Size, Mode).toImage(), Read.pixmap(Size, Mode).toImage())
            << Size.width() << "x" << Size.height() << " mode " << Mode;
      }
    }
  };
  const std::pair<const char*, QWidget*> aWindow[] = {
      {"timeline", w.get()}, {"data", pData}, {"power", pPower}};
  for (auto [sWindow, pWindow] : aWindow) {
    if (!pWindow->windowIcon().isNull()) _Check(sWindow, QString(), pWindow->windowIcon());
    for (QAction* p : pWindow->findChildren<QAction*>()) {
      if (!p->icon().isNull()) _Check(sWindow, p->objectName(), p->icon());
    }
    // A tool button showing an action has that action's icon; Qt's own buttons (qt_...) have
    // the style's.
    for (QAbstractButton* p : pWindow->findChildren<QAbstractButton*>()) {
      const QToolButton* pTool = qobject_cast<QToolButton*>(p);
      if (p->icon().isNull() || p->objectName().startsWith(QLatin1String("qt_")) ||
          (pTool != nullptr && pTool->defaultAction() != nullptr))
        continue;
      _Check(sWindow, p->objectName(), p->icon());
    }
  }
  for (const CASE& c : aCase) {
    EXPECT_TRUE(Seen.contains(&c)) << "no icon for " << c.sWindow << " " << c.sObject;
  }
}

namespace {

qint64 s_Now = 0;
qint64 _Clock() {
  return s_Now;
}

// The device's run state as a test sets it: no probe is polled for a stop, so the state holds
// until the test changes it; the old state comes back at the end.
struct TARGET_STATE {
  CDevice* pDevice = CDevice::GetInstance();
  bool WasConnected = false, WasHalted = false, WasPolling = false;
  // False when the device thread did not start.
  bool Hold() {
    if (!QTest::qWaitFor([this] { return pDevice->IsStarted(); })) return false;
    WasConnected = pDevice->IsConnected();
    WasHalted = pDevice->IsHalted();
    WasPolling = pDevice->IsRunning();
    DEVICE_PEEK::IsRunning(pDevice).store(false);
    return true;
  }
  // Running: connected and not halted; otherwise not connected and halted.
  void SetRunning(bool Running) {
    DEVICE_PEEK::IsConnected(pDevice).store(Running);
    DEVICE_PEEK::IsHalted(pDevice).store(!Running);
  }
  ~TARGET_STATE() {
    DEVICE_PEEK::IsConnected(pDevice).store(WasConnected);
    DEVICE_PEEK::IsHalted(pDevice).store(WasHalted);
    DEVICE_PEEK::IsRunning(pDevice).store(WasPolling);
  }
};

} // namespace

// The code pane's part of the tick on the window, the clock set by the test: batches at least
// 5 ms apart, the leading PC, the strict repaint and status intervals, nothing taken while the
// window is hidden, and a shorter newest block restarting the pane.
TEST(TimelineWindow, CodePaneTick) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  w->GetPeriodicTimer()->stop(); // the test runs the ticks
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  s_Now = 1000000;
  PLOTPANE_SetClock(_Clock);
  TL_FillTrace(500000);
  QSignalSpy Status(w.get(), &CWindow::StatusTextChanged);
  QSignalSpy Selected(w.get(), &CWindow::BacktraceSelected);
  const struct {
    const char* sWhat;
    qint64 Now;
    bool Took;
    U64 TotalAddrs;     // entries the timeline module holds afterwards
    qint64 LastRepaint; // the pane's last repaint time afterwards
    int NumStatus;      // status signals so far
  } aTicks[] = {
      {"first batch with the leading PC", 1000000, true, 200001, 1000000, 1},
      {"exactly 5 ms later: no fetch", 1000005, false, 200001, 1000000, 1},
      {"second batch, repaint held", 1000006, true, 400001, 1000000, 1},
      {"last batch", 1000012, true, 500001, 1000000, 1},
      {"exactly 20 ms after the repaint: none", 1000020, false, 500001, 1000000, 1},
      {"the held repaint", 1000021, false, 500001, 1000021, 1},
      {"exactly 200 ms after the status: none", 1000200, false, 500001, 1000021, 1},
      {"the held status", 1000201, false, 500001, 1000021, 2},
      {"nothing changes, no status", 1000500, false, 500001, 1000021, 2},
  };
  for (const auto& t : aTicks) {
    SCOPED_TRACE(t.sWhat);
    s_Now = t.Now;
    EXPECT_EQ(w->OnPeriodicUpdateTimeoutCode(), t.Took);
    EXPECT_EQ(TIMELINE_GetTotalAddrs(), t.TotalAddrs);
    EXPECT_EQ(w->GetCodeUpdateState().LastRepaintTime, t.LastRepaint);
    EXPECT_EQ(Status.count(), t.NumStatus);
  }
  EXPECT_EQ(Selected.count(), 0);

  // A hidden window takes nothing; shown again it catches up.
  TL_FillTrace(1000);
  w->GetPlotInfo(PLOTPANE_CODE)->OffsetToCode = 7;
  w->hide();
  s_Now += 1000;
  EXPECT_FALSE(w->OnPeriodicUpdateTimeoutCode());
  // The shorter newest block restarted the pane all the same.
  EXPECT_EQ(TIMELINE_GetTotalAddrs(), 0u);
  EXPECT_EQ(w->GetPlotInfo(PLOTPANE_CODE)->OffsetToCode, 0);
  ASSERT_EQ(Selected.count(), 1);
  EXPECT_EQ(Selected.at(0).at(0).toLongLong(), -1);
  w->show();
  s_Now += 10;
  EXPECT_TRUE(w->OnPeriodicUpdateTimeoutCode());
  EXPECT_EQ(TIMELINE_GetTotalAddrs(), 1001u);
  EXPECT_EQ(Selected.count(), 1);
  PLOTPANE_SetClock(nullptr);
  ITRACE_Exit();
}

namespace {

// The legend rows of a pane as (text, colour of its button, checked).
struct LEGEND_ROW {
  QString Text;
  QColor Color;
  bool Checked;
};
QList<LEGEND_ROW> _LegendRows(QGridLayout* pNames, QVBoxLayout* pChecks) {
  QList<LEGEND_ROW> Rows;
  for (int r = 0; r < pNames->rowCount(); r++) {
    QLayoutItem* pButtonItem = pNames->itemAtPosition(r, 0);
    QLayoutItem* pLabelItem = pNames->itemAtPosition(r, 1);
    if (!pButtonItem || !pLabelItem) continue;
    auto* pButton = qobject_cast<QToolButton*>(pButtonItem->widget());
    const QImage Swatch = pButton->icon().pixmap(pButton->size()).toImage();
    auto* pBox = qobject_cast<QCheckBox*>(pChecks->itemAt(r)->widget());
    Rows.append({qobject_cast<QLabel*>(pLabelItem->widget())->text(),
                 QColor(Swatch.pixel(Swatch.width() / 2, Swatch.height() / 2)),
                 pBox && pBox->isChecked()});
  }
  return Rows;
}

} // namespace

// The data graphs follow the sampling window's expressions on the tick: a third expression
// keeps the first two graphs' colours and check states and comes with its model colour; the
// check boxes show and hide graphs; a scaled graph's legend text carries the factor.
TEST(TimelineWindow, DataGraphsAndLegend) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  w->GetPeriodicTimer()->stop();
  const GRAPH_WINDOW_FORM& f = w->Form();
  CDataSamplingSetupModel* pSetup = CDataSamplingWindow::GetInstance()->GetSetupModel();
  pSetup->Expressions = {CExpression("alpha"), CExpression("beta")};
  pSetup->Colors.clear();
  s_Now = 2000000;
  PLOTPANE_SetClock(_Clock);
  w->OnPeriodicUpdateTimeoutData(); // the first tick builds the graphs
  ASSERT_EQ(GRAPH_GetCount(GRAPH_PANE_DATA), 2);
  QList<LEGEND_ROW> Rows = _LegendRows(f.layoutDataGraphNames, f.layoutDataGraphSelection);
  ASSERT_EQ(Rows.size(), 2);
  EXPECT_EQ(Rows[0].Text, "alpha");
  EXPECT_EQ(Rows[0].Color, GRAPH_GetDefaultColor(0));
  EXPECT_EQ(Rows[1].Color, GRAPH_GetDefaultColor(1));
  EXPECT_TRUE(Rows[0].Checked && Rows[1].Checked);

  // The user's colour for graph 0 and graph 1 hidden by its check box.
  GRAPH_Get(GRAPH_PANE_DATA, 0).Color = QColor(10, 20, 30);
  qobject_cast<QCheckBox*>(f.layoutDataGraphSelection->itemAt(1)->widget())->setChecked(false);
  EXPECT_FALSE(GRAPH_Get(GRAPH_PANE_DATA, 1).Visible);

  const QColor ModelBlue(0, 0, 200);
  pSetup->Expressions.append(CExpression("gamma"));
  pSetup->Colors = {QColor(200, 0, 0), QColor(), ModelBlue};
  emit CDataSamplingWindow::GetInstance()->ContentChanged();
  s_Now += 1;
  w->OnPeriodicUpdateTimeoutData();
  ASSERT_EQ(GRAPH_GetCount(GRAPH_PANE_DATA), 3);
  Rows = _LegendRows(f.layoutDataGraphNames, f.layoutDataGraphSelection);
  ASSERT_EQ(Rows.size(), 3);
  const struct {
    const char* sText;
    QColor Color;
    bool Visible;
  } aExpect[] = {
      {"alpha", QColor(10, 20, 30), true}, // the remembered colour wins over the model's
      {"beta", GRAPH_GetDefaultColor(1), false},
      {"gamma", ModelBlue, true},
  };
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Rows[i].Text, aExpect[i].sText);
    EXPECT_EQ(Rows[i].Color, aExpect[i].Color);
    EXPECT_EQ(Rows[i].Checked, aExpect[i].Visible);
    EXPECT_EQ(GRAPH_Get(GRAPH_PANE_DATA, i).Visible, aExpect[i].Visible);
  }

  // A scale of 1000 in the legend, and back to 1.
  GRAPH_Get(GRAPH_PANE_DATA, 2).Scale = 1000;
  w->_RebuildDataLegend();
  EXPECT_EQ(_LegendRows(f.layoutDataGraphNames, f.layoutDataGraphSelection)[2].Text,
            "gamma * 1e+03");
  GRAPH_Get(GRAPH_PANE_DATA, 2).Scale = 1;
  w->_RebuildDataLegend();
  EXPECT_EQ(_LegendRows(f.layoutDataGraphNames, f.layoutDataGraphSelection)[2].Text, "gamma");
  EXPECT_EQ(CTimelineWindow::GetDataLegendText("x", 0), "x");

  pSetup->Expressions.clear();
  pSetup->Colors.clear();
  GRAPH_ResetTable();
  PLOTPANE_SetClock(nullptr);
}

namespace {

// The global centre of a data legend row's label, where a menu's actions find that row.
QPoint _DataRowPos(const GRAPH_WINDOW_FORM& f, int Row) {
  QWidget* pLabel = f.layoutDataGraphNames->itemAtPosition(Row, 1)->widget();
  return pLabel->mapToGlobal(pLabel->rect().center());
}

QList<bool> _Visible(int Count) {
  QList<bool> v;
  for (int i = 0; i < Count; i++)
    v << GRAPH_Get(GRAPH_PANE_DATA, i).Visible;
  return v;
}

} // namespace

// The data legend's menu actions over four graphs: Show Only over row 2, Show All, a scale of
// 1000 from the scale submenu and back to 1, Reset Colors refreshing the buttons, and Set
// Color through the colour dialog.
TEST(TimelineWindow, DataLegendMenuActions) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  w->GetPeriodicTimer()->stop();
  const GRAPH_WINDOW_FORM& f = w->Form();
  CDataSamplingSetupModel* pSetup = CDataSamplingWindow::GetInstance()->GetSetupModel();
  pSetup->Expressions = {CExpression("a0"), CExpression("a1"), CExpression("a2"),
                         CExpression("a3")};
  pSetup->Colors.clear();
  w->OnPeriodicUpdateTimeoutData();
  ASSERT_EQ(GRAPH_GetCount(GRAPH_PANE_DATA), 4);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  f.widgetDataLegend->show();
  // A rebuilt legend is laid out on the next turn of the event loop.
  auto LaidOut = [&] {
    return QTest::qWaitFor([&] { return f.layoutDataGraphNames->geometry().height() > 0; });
  };
  ASSERT_TRUE(LaidOut());
  for (int r = 0; r < 4; r++)
    EXPECT_EQ(w->GetLegendRowAt(PLOTPANE_DATA, _DataRowPos(f, r), true), r);
  EXPECT_EQ(w->GetLegendRowAt(PLOTPANE_DATA, _DataRowPos(f, 3) + QPoint(0, 500), true), -1);

  w->SetContextMenuPos(_DataRowPos(f, 2));
  w->OnDataLegendMenuActionTriggered(w->Action(GA_SHOW_GRAPH));
  EXPECT_EQ(_Visible(4), QList<bool>({false, false, true, false}));
  w->OnDataLegendMenuActionTriggered(w->Action(GA_SHOW_ALL));
  EXPECT_EQ(_Visible(4), QList<bool>({true, true, true, true}));
  w->OnDataLegendMenuActionTriggered(w->Action(GA_HIDE_ALL));
  EXPECT_EQ(_Visible(4), QList<bool>({false, false, false, false}));
  w->OnDataLegendMenuActionTriggered(w->Action(GA_SHOW_ALL));

  // The scale submenu of row 2: twelve powers of ten, "x 1" checked for an unscaled graph.
  QMenu Parent;
  QAction* pScale = w->_CreateScaleMenu(&Parent, 2);
  EXPECT_EQ(pScale->text(), "Set Scale \"a2\"");
  const QList<QAction*> Entries = pScale->menu()->actions();
  ASSERT_EQ(Entries.size(), 12);
  EXPECT_EQ(Entries[0]->text(), "x 1");
  EXPECT_TRUE(Entries[0]->isChecked());
  EXPECT_EQ(Entries[3]->text(), "x 1e+03");
  EXPECT_EQ(Entries[11]->text(), "x 1e+11");
  Entries[3]->trigger();
  auto LabelText = [&](int Row) {
    return qobject_cast<QLabel*>(f.layoutDataGraphNames->itemAtPosition(Row, 1)->widget())->text();
  };
  EXPECT_EQ(LabelText(2), "a2 * 1e+03");
  EXPECT_EQ(GRAPH_Get(GRAPH_PANE_DATA, 2).Scale, 1000);
  // The menu opened anew over row 2 where the rebuilt legend shows it now: the legend may have
  // moved to its place in the pane meanwhile.
  ASSERT_TRUE(LaidOut());
  w->SetContextMenuPos(_DataRowPos(f, 2));
  w->OnDataLegendMenuActionTriggered(Entries[0]);
  EXPECT_EQ(LabelText(2), "a2");

  // Reset Colors: every graph back to its palette colour, the buttons redrawn.
  for (int i = 0; i < 4; i++)
    GRAPH_Get(GRAPH_PANE_DATA, i).Color = QColor(1, 2, 3);
  w->_RebuildDataLegend();
  w->OnDataLegendMenuActionTriggered(w->Action(GA_RESET_COLORS));
  const QList<LEGEND_ROW> Rows = _LegendRows(f.layoutDataGraphNames, f.layoutDataGraphSelection);
  ASSERT_EQ(Rows.size(), 4);
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(Rows[i].Color, GRAPH_GetDefaultColor(i)) << i;

  // Set Color on row 1: the dialog answered with a colour; then cancelled, nothing changes.
  const QColor Chosen(12, 34, 56);
  for (bool Accept : {true, false}) {
    ASSERT_TRUE(LaidOut()); // before the answer is queued: the wait turns the event loop
    QTimer::singleShot(0, [&] {
      if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; })) return;
      auto* pDialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      if (!pDialog) return;
      pDialog->setCurrentColor(Accept ? Chosen : QColor(200, 200, 200));
      Accept ? pDialog->accept() : pDialog->reject();
    });
    w->SetContextMenuPos(_DataRowPos(f, 1));
    w->OnDataLegendMenuActionTriggered(w->Action(GA_SET_COLOR));
    EXPECT_EQ(GRAPH_GetGraphColor(GRAPH_PANE_DATA, 1), Chosen) << Accept;
    EXPECT_EQ(_LegendRows(f.layoutDataGraphNames, f.layoutDataGraphSelection)[1].Color, Chosen);
  }

  pSetup->Expressions.clear();
  GRAPH_ResetTable();
}

// A new moving average length empties the power pane so that the next tick rebuilds it, with
// the colours and check states of the channels kept by name: the raw channel and the average
// channel (the power model's columns after its first two).
TEST(TimelineWindow, AverageLengthRebuildsPowerGraphs) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  w->GetPeriodicTimer()->stop();
  const GRAPH_WINDOW_FORM& f = w->Form();
  s_Now = 4000000;
  PLOTPANE_SetClock(_Clock);
  f.comboBoxAvgFilterLen->setCurrentIndex(1); // "10 Samples": two channels
  EXPECT_EQ(GRAPH_GetCount(GRAPH_PANE_POWER), 0);
  w->OnPeriodicUpdateTimeoutPower();
  ASSERT_EQ(GRAPH_GetCount(GRAPH_PANE_POWER), 2);
  const QStringList Names = {POWER_GetGraphName(0), POWER_GetGraphName(1)};
  EXPECT_TRUE(Names[0].endsWith(" [mA]") && Names[1].endsWith(" [mA]"));
  EXPECT_NE(Names[0], Names[1]);
  // The user's colour for channel 0 and channel 1 hidden by its check box.
  const QColor Chosen(10, 120, 30);
  GRAPH_Get(GRAPH_PANE_POWER, 0).Color = Chosen;
  w->_RebuildPowerLegend();
  qobject_cast<QCheckBox*>(f.layoutPowerGraphSelection->itemAt(1)->widget())->setChecked(false);
  ASSERT_FALSE(GRAPH_Get(GRAPH_PANE_POWER, 1).Visible);

  f.comboBoxAvgFilterLen->setCurrentIndex(2); // "100 Samples"
  EXPECT_EQ(POWER_GetStore()->AvgFilterLen, 100);
  EXPECT_EQ(GRAPH_GetCount(GRAPH_PANE_POWER), 0);
  s_Now += 1;
  w->OnPeriodicUpdateTimeoutPower();
  ASSERT_EQ(GRAPH_GetCount(GRAPH_PANE_POWER), 2);
  const QList<LEGEND_ROW> Rows = _LegendRows(f.layoutPowerGraphNames, f.layoutPowerGraphSelection);
  ASSERT_EQ(Rows.size(), 2);
  const struct {
    QColor Color;
    bool Visible;
  } aExpect[] = {{Chosen, true}, {GRAPH_GetDefaultColor(1), false}};
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Rows[i].Text, Names[i]);
    EXPECT_EQ(Rows[i].Color, aExpect[i].Color);
    EXPECT_EQ(Rows[i].Checked, aExpect[i].Visible);
    EXPECT_EQ(GRAPH_GetGraphColor(GRAPH_PANE_POWER, i), aExpect[i].Color);
    EXPECT_EQ(GRAPH_Get(GRAPH_PANE_POWER, i).Visible, aExpect[i].Visible);
    EXPECT_EQ(GRAPH_Get(GRAPH_PANE_POWER, i).Unit, "mA");
  }
  f.comboBoxAvgFilterLen->setCurrentIndex(0);
  GRAPH_ResetTable();
  PLOTPANE_SetClock(nullptr);
}

// The tick shows the offset prompt exactly while the main pane edits its offset; the main pane
// is the code pane while it is shown, else the data pane.
TEST(TimelineWindow, OffsetPromptFollowsTheMainPane) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  w->GetPeriodicTimer()->stop();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  const GRAPH_WINDOW_FORM& f = w->Form();
  const struct {
    const char* sWhat;
    bool CodeShown;
    int EditingPane;
    bool Prompt;
  } aCases[] = {
      {"code pane editing", true, PLOTPANE_CODE, true},
      {"data pane editing under a shown code pane", true, PLOTPANE_DATA, false},
      {"data pane editing, code pane hidden", false, PLOTPANE_DATA, true},
      {"nothing edited", false, -1, false},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    f.widgetCode->setVisible(c.CodeShown);
    for (int n = 0; n < PLOTPANE_NUM; n++)
      w->GetPlotInfo(n)->OffsetEditActive = n == c.EditingPane;
    w->OnPeriodicUpdateTimeout();
    EXPECT_EQ(f.labelSetOffset->isVisible(), c.Prompt);
  }
  for (int n = 0; n < PLOTPANE_NUM; n++)
    w->GetPlotInfo(n)->OffsetEditActive = false;
}

// After a tick with new data the view and the cursor follow the end of the data: while the
// target runs only the auto scroll (data end at 97 % of the view) moves anything; while halted
// the cursor goes to half a core cycle before the end and the view scrolls only when the end
// reached the view's last 3 % or lies beyond it, or a scroll to the end is pending. The trace
// ends at time 0 and grows to the left; one new instruction per tick moves the view's start by
// a small part of its width.
TEST(TimelineWindow, CursorAndViewFollowTheData) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  w->GetPeriodicTimer()->stop();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  TARGET_STATE Target;
  ASSERT_TRUE(Target.Hold());
  const I64 OldClock = SYSVAR_GetInt(VAR_TRACE_CORE_CLOCK);
  const I64 OldAutoScroll = SYSVAR_GetInt(PREF_TIMELINE_AUTO_SCROLL);
  SYSVAR_SetInt(VAR_TRACE_CORE_CLOCK, 1000000); // half a cycle: 500 ns
  const I64 HalfCycle = 500000;
  s_Now = 2000000;
  PLOTPANE_SetClock(_Clock);
  const GRAPH_WINDOW_FORM& f = w->Form();
  const int Scale = f.comboBoxTimeScale->findText("100 us / Div");
  ASSERT_GE(Scale, 0);
  f.comboBoxTimeScale->setCurrentIndex(Scale);
  CLongRangeScrollBar* pBar = f.scrollBarX;
  const PLOT_INFO& Main = *w->GetPlotInfo(PLOTPANE_CODE); // the code pane is shown
  auto Refresh = [&w] {
    QEvent Leave(QEvent::Leave);
    QCoreApplication::sendEvent(w.get(), &Leave);
  };
  // Where the data end lies in the view, in parts of its width.
  auto EndAt = [&Main] {
    return (double)(Main.DataRight - Main.ViewportLeft) / Main.ViewportWidth;
  };
  const struct {
    const char* sWhat;
    bool Running;
    I64 AutoScroll;
    bool ScrollPending;
    double EndBefore; // the data end's place in the view before the new instruction
    bool CursorMoves;
    bool Scrolls;
  } aCases[] = {
      {"running, auto scroll off: nothing moves", true, 0, false, 0.985, false, false},
      {"running, auto scroll on: end at 97 %", true, 1, false, 0.5, false, true},
      {"running, auto scroll on, end beyond the view", true, 1, false, 1.5, false, true},
      {"halted, end in the middle: cursor only", false, 1, false, 0.5, true, false},
      {"halted, end just before the last 3 %", false, 1, false, 0.95, true, false},
      {"halted, end in the last 3 %", false, 1, false, 0.985, true, true},
      {"halted, end beyond the view", false, 1, false, 1.5, true, true},
      {"halted, auto scroll off: the end still scrolls", false, 0, false, 0.985, true, true},
      {"halted, scroll to the end pending", false, 1, true, 0.5, true, true},
  };
  U64 n = 4000; // four times the view's width of instructions
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    Target.SetRunning(c.Running);
    SYSVAR_SetInt(PREF_TIMELINE_AUTO_SCROLL, c.AutoScroll);
    TL_FillTrace(n);
    s_Now += 10;
    w->OnPeriodicUpdateTimeout();
    ASSERT_GT(Main.ViewportWidth, 0);
    ASSERT_EQ(Main.DataRight, 0);
    // The view puts the end where the case wants it, the cursor far left.
    const double Pos =
        ((double)Main.DataRight - c.EndBefore * Main.ViewportWidth - Main.ScrollAreaLeft) *
        Main.ScrollStepsPerTime;
    pBar->SetValue64((U64)Pos);
    Refresh();
    ASSERT_NEAR(EndAt(), c.EndBefore, 0.001);
    for (int p = 0; p < PLOTPANE_NUM; p++)
      w->GetInputHandler(p)->SetCursor(Main.DataLeft);
    const I64 FarLeft = Main.Cursor;
    if (c.ScrollPending) w->SetScrollToEndPending();
    // One instruction more (1 us), a small part of the view's width.
    ASSERT_LT(1e6 / Main.ViewportWidth, 0.005);
    TL_FillTrace(++n);
    s_Now += 10;
    w->OnPeriodicUpdateTimeout();
    ASSERT_EQ(TIMELINE_GetTotalAddrs(), n + 1);
    EXPECT_NEAR(EndAt(), c.Scrolls ? 0.97 : c.EndBefore + 1e6 / Main.ViewportWidth, 0.002);
    for (int p = 0; p < PLOTPANE_NUM; p++)
      EXPECT_EQ(w->GetPlotInfo(p)->Cursor, c.CursorMoves ? Main.DataRight - HalfCycle : FarLeft)
          << "pane " << p;
    EXPECT_EQ(w->IsScrollToEndPending(), c.ScrollPending && !c.Scrolls);
    n += 2; // the next case's store is longer: no restart
  }
  SYSVAR_SetInt(VAR_TRACE_CORE_CLOCK, OldClock);
  SYSVAR_SetInt(PREF_TIMELINE_AUTO_SCROLL, OldAutoScroll);
  PLOTPANE_SetClock(nullptr);
  ITRACE_Exit();
}

// While a snapshot file loads the code pane takes nothing, also after the loader finished
// until the windows are told; told, the pane starts over with the loaded trace and takes it.
TEST(TimelineWindow, SnapshotLoadHoldsTheCodePane) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  w->GetPeriodicTimer()->stop();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  s_Now = 5000000;
  PLOTPANE_SetClock(_Clock);
  QSignalSpy Selected(w.get(), &CWindow::BacktraceSelected);
  const struct {
    const char* sWhat;
    U64 Store;    // the trace store is filled anew with this many instructions; 0: kept
    bool Loading; // the loader's flag during the tick
    bool Told;    // the windows are told that the snapshot was loaded, before the tick
    bool Took;
    U64 TotalAddrs; // entries the timeline module holds afterwards
    int NumSelected;
  } aTicks[] = {
      {"the trace before the snapshot", 1000, false, false, true, 1001, 0},
      {"the loader restores a longer trace: nothing taken", 3000, true, false, false, 1001, 0},
      {"the loader done, the windows not told yet: still held", 0, false, false, false, 1001, 0},
      {"told: the pane starts over with the loaded trace", 0, false, true, true, 3001, 1},
      {"and takes no more", 0, false, false, false, 3001, 1},
  };
  for (const auto& t : aTicks) {
    SCOPED_TRACE(t.sWhat);
    if (t.Store) TL_FillTrace(t.Store);
    SNAPSHOT_SetLoadInProgress(t.Loading);
    if (t.Told) {
      w->GetPlotInfo(PLOTPANE_CODE)->OffsetToCode = 7;
      w->OnDebugSnapshotLoaded();
    }
    s_Now += 10;
    EXPECT_EQ(w->OnPeriodicUpdateTimeoutCode(), t.Took);
    EXPECT_EQ(TIMELINE_GetTotalAddrs(), t.TotalAddrs);
    ASSERT_EQ(Selected.count(), t.NumSelected);
    if (t.Told) {
      EXPECT_EQ(Selected.last().at(0).toLongLong(), -1);
      EXPECT_EQ(w->GetPlotInfo(PLOTPANE_CODE)->OffsetToCode, 0);
    }
  }
  SNAPSHOT_SetLoadInProgress(false);
  PLOTPANE_SetClock(nullptr);
  ITRACE_Exit();
}

namespace {

// The running mean over the last Len of the values up to index k: the averaged channel's
// value at sample k, computed apart from the store.
double _MeanUpTo(const std::vector<U32>& Values, size_t k, size_t Len) {
  const size_t First = k + 1 > Len ? k + 1 - Len : 0;
  double Sum = 0;
  for (size_t i = First; i <= k; i++)
    Sum += Values[i];
  return Sum / (double)(k + 1 - First);
}

// The power store as the tests fill it: samples at their own time stamps, values in mA, no
// restart pending, room for 1000 samples, empty.
void _PreparePowerStore() {
  POWER_STORE* pStore = POWER_GetStore();
  pStore->UniformSpacing = false;
  pStore->ValueScale = 1000;
  pStore->RestartPending = false;
  pStore->TimeStampOffset = 0;
  ASSERT_TRUE(POWER_SetMaxSamples(1000));
  POWER_ClearStore();
}

} // namespace

// The power pane's average labels on the tick: the averaging span's label and the averaged
// value, three decimals, of the sample at the reference time: the mouse while the target does
// not run, else (or without a mouse time) the end of the power data.
TEST(TimelineWindow, PowerAverageLabel) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  w->GetPeriodicTimer()->stop();
  const GRAPH_WINDOW_FORM& f = w->Form();
  TARGET_STATE Target;
  ASSERT_TRUE(Target.Hold());
  Target.SetRunning(false);
  s_Now = 6000000;
  PLOTPANE_SetClock(_Clock);
  const I64 OldOrigin = SYSVAR_GetInt(PREF_TIMELINE_TIME_ORIGIN);
  SYSVAR_SetInt(PREF_TIMELINE_TIME_ORIGIN, 1); // "Program Start": times after 0
  POWER_STORE* pStore = POWER_GetStore();
  ASSERT_NO_FATAL_FAILURE(_PreparePowerStore());
  f.comboBoxAvgFilterLen->setCurrentIndex(1); // a moving average over 10 samples
  // 50 samples 10 us apart; the power pane shifted 1 s later than the others.
  const I64 Step = 10000000;
  std::vector<U32> Values;
  std::vector<U64> Block;
  for (U32 i = 0; i < 50; i++) {
    Values.push_back((i * 37) % 11 + 1);
    Block.push_back((U64)Values.back() << 32 | (10 * i));
  }
  ASSERT_EQ(POWER_AddSamples(Block.data(), 50), 50u * 8);
  w->GetPlotInfo(PLOTPANE_POWER)->OffsetToCode = 1000000000000ll;
  s_Now += 1000;
  ASSERT_TRUE(w->OnPeriodicUpdateTimeoutPower()); // takes the samples; the panes are refreshed
  PLOT_INFO& Info = *w->GetPlotInfo(PLOTPANE_POWER);
  const I64 Origin = Info.DataLeft + Info.DataStartOffset; // sample 0 on the shared axis
  ASSERT_GT(Origin, Step);
  ASSERT_EQ(Info.DataRight, Origin + 49 * Step);
  const struct {
    const char* sWhat;
    int Span; // index of the averaging span
    bool Running;
    I64 Mouse; // the mouse time from sample 0; a time of 0 or less on the axis: none
    bool Shown;
    size_t Sample; // whose average the label shows
    const char* sLabel;
  } aCases[] = {
      {"Off hides both labels", 0, false, 0, false, 0, ""},
      {"10 ms without a mouse time: the data end", 4, false, -Origin, true, 49, "10 ms Average"},
      {"the mouse on sample 5", 4, false, 5 * Step, true, 5, "10 ms Average"},
      {"the mouse between samples 7 and 8", 4, false, 7 * Step + Step / 2, true, 7,
       "10 ms Average"},
      {"a mouse before the first sample: the first", 4, false, -Step / 2, true, 0, "10 ms Average"},
      {"running: the data end, not the mouse", 4, true, 5 * Step, true, 49, "10 ms Average"},
      {"Off again", 0, false, 5 * Step, false, 0, ""},
      {"1 s", 10, false, 30 * Step, true, 30, "1 s Average"},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    f.comboBoxAvgFilterTime->setCurrentIndex(c.Span);
    Target.SetRunning(c.Running);
    Info.MouseTime = Origin + c.Mouse;
    s_Now += 201; // the label is updated more than 200 ms after its last update
    w->OnPeriodicUpdateTimeoutPower();
    EXPECT_EQ(f.labelAveragePower->isHidden(), !c.Shown);
    EXPECT_EQ(f.labelAveragePowerValue->isHidden(), !c.Shown);
    if (!c.Shown) continue;
    EXPECT_EQ(f.labelAveragePower->text(), c.sLabel);
    const QString Value = f.labelAveragePowerValue->text();
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d{3}$").match(Value).hasMatch())
        << Value.toStdString();
    EXPECT_EQ(Value, QString::number(_MeanUpTo(Values, c.Sample, 10), 'f', 3));
  }
  Target.SetRunning(false);
  f.comboBoxAvgFilterLen->setCurrentIndex(0);
  POWER_ClearStore();
  pStore->PaneTimeOffset = 0;
  SYSVAR_SetInt(PREF_TIMELINE_TIME_ORIGIN, OldOrigin);
  GRAPH_ResetTable();
  PLOTPANE_SetClock(nullptr);
}

namespace {

// Counts the events of the user type it receives.
class CEventCounter : public QObject {
public:
  int Count = 0;
  bool event(QEvent* pEvent) override {
    if (pEvent->type() == QEvent::User) Count++;
    return QObject::event(pEvent);
  }
};

} // namespace

// Turning the average row on and off resizes the power legend within the tick, on the window
// shown and hidden, while an event that was waiting stays waiting: the tick runs no other work.
TEST(TimelineWindow, PowerAverageRowResizesTheLegendInTheTick) {
  for (bool Shown : {false, true}) {
    SCOPED_TRACE(Shown ? "shown" : "hidden");
    std::unique_ptr<CTimelineWindow> w = _MakeWindow();
    w->GetPeriodicTimer()->stop();
    const GRAPH_WINDOW_FORM& f = w->Form();
    if (Shown) {
      w->resize(800, 600);
      w->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    s_Now = 6000000;
    PLOTPANE_SetClock(_Clock);
    ASSERT_NO_FATAL_FAILURE(_PreparePowerStore());
    f.comboBoxAvgFilterTime->setCurrentIndex(0);
    s_Now += 201;
    w->OnPeriodicUpdateTimeoutPower();
    ASSERT_TRUE(f.labelAveragePower->isHidden());
    const int Without = f.widgetPowerLegend->height();
    CEventCounter Waiting;
    for (int Span : {4, 0}) {
      f.comboBoxAvgFilterTime->setCurrentIndex(Span);
      QCoreApplication::postEvent(&Waiting, new QEvent(QEvent::User));
      s_Now += 201;
      w->OnPeriodicUpdateTimeoutPower();
      EXPECT_EQ(f.labelAveragePower->isHidden(), Span == 0);
      if (Span != 0)
        EXPECT_GE(f.widgetPowerLegend->height(),
                  Without + f.labelAveragePowerValue->sizeHint().height());
      else
        EXPECT_EQ(f.widgetPowerLegend->height(), Without);
      EXPECT_EQ(Waiting.Count, 0);
      QCoreApplication::sendPostedEvents(&Waiting, QEvent::User);
      EXPECT_EQ(Waiting.Count, 1);
      Waiting.Count = 0;
    }
    POWER_ClearStore();
    GRAPH_ResetTable();
    PLOTPANE_SetClock(nullptr);
  }
}

// No status signal while nothing changes; when the focus moves to another painter one comes
// within 200 ms, once.
TEST(TimelineWindow, StatusFollowsTheFocus) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  w->GetPeriodicTimer()->stop();
  w->show();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  const GRAPH_WINDOW_FORM& f = w->Form();
  s_Now = 7000000;
  PLOTPANE_SetClock(_Clock);
  QSignalSpy Status(w.get(), &CWindow::StatusTextChanged);
  const struct {
    const char* sWhat;
    qint64 Step; // ms the clock moves
    QWidget* pFocus;
    int NumStatus; // status signals so far
  } aTicks[] = {
      {"the first focused painter is announced", 1000, f.timelinePainter, 1},
      {"nothing changes: nothing", 300, f.timelinePainter, 1},
      {"the focus moves to the data painter", 300, f.graphPainterData, 2},
      {"moved again 50 ms after that status: not yet", 50, f.graphPainterPower, 2},
      {"exactly 200 ms after the last status: not yet", 150, f.graphPainterPower, 2},
      {"1 ms later: announced", 1, f.graphPainterPower, 3},
      {"and stays: nothing", 500, f.graphPainterPower, 3},
  };
  for (const auto& t : aTicks) {
    SCOPED_TRACE(t.sWhat);
    t.pFocus->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == t.pFocus; }));
    s_Now += t.Step;
    EXPECT_FALSE(w->OnPeriodicUpdateTimeoutCode());
    EXPECT_EQ(Status.count(), t.NumStatus);
  }
  PLOTPANE_SetClock(nullptr);
}

// Clearing the data sampling samples makes the data pane's next tick start over: its graphs'
// statistics and its offset to the code go back to 0.
TEST(TimelineWindow, ClearedDataRingRestartsTheDataPane) {
  std::unique_ptr<CTimelineWindow> w = _MakeWindow();
  w->GetPeriodicTimer()->stop();
  CDataSamplingSetupModel* pSetup = CDataSamplingWindow::GetInstance()->GetSetupModel();
  pSetup->Expressions = {CExpression("a")};
  pSetup->Colors.clear();
  DSAMPLE_Clear();
  ASSERT_EQ(DSAMPLE_SetDataLimit(16), 0);
  DSAMPLE_ResetBuffer();
  s_Now = 8000000;
  PLOTPANE_SetClock(_Clock);
  EXPECT_FALSE(w->OnPeriodicUpdateTimeoutData()); // the graph, before samples arrive
  ASSERT_EQ(GRAPH_GetCount(GRAPH_PANE_DATA), 1);
  std::vector<U8> Raw(100 * 4);
  for (U32 i = 0; i < 100; i++)
    memcpy(&Raw[i * 4], &i, 4);
  ASSERT_GT(DSAMPLE_ConvertHSSData(Raw.data(), (U32)Raw.size()), 0u);
  s_Now += 30;
  ASSERT_TRUE(w->OnPeriodicUpdateTimeoutData());
  EXPECT_EQ(GRAPH_GetCoveredSampleCount(GRAPH_Get(GRAPH_PANE_DATA, 0)), 100);
  EXPECT_EQ(w->GetDataUpdateState().LastTotalSamples, 100u);
  w->GetPlotInfo(PLOTPANE_DATA)->OffsetToCode = 7;
  DSAMPLE_ResetSamples();
  s_Now += 30;
  EXPECT_FALSE(w->OnPeriodicUpdateTimeoutData());
  EXPECT_EQ(GRAPH_GetCoveredSampleCount(GRAPH_Get(GRAPH_PANE_DATA, 0)), 0);
  EXPECT_EQ(GRAPH_GetGraphStatistic(GRAPH_PANE_DATA, 0, GRAPH_STAT_MAX_DELTA), 0);
  EXPECT_EQ(w->GetPlotInfo(PLOTPANE_DATA)->OffsetToCode, 0);
  EXPECT_EQ(w->GetDataUpdateState().LastTotalSamples, 0u);
  pSetup->Expressions.clear();
  DSAMPLE_Clear();
  DSAMPLE_ResetBuffer();
  GRAPH_ResetTable();
  PLOTPANE_SetClock(nullptr);
}

namespace {

// Value of data expression e at sample n (counted from the ring's last emptying): negative
// and positive values that change from every sample to the next, on a rising trend so that
// every run of samples has extremes of its own.
double _DataValue(U32 e, U64 n) {
  return 0.5 * (double)((n * 37 + e * 11) % 101) + 0.3 * (double)n - 40.0 + 0.25 * e;
}

// Raw power value (mA) of sample n, rising in the same way.
U32 _PowerValue(U64 n) {
  return (U32)((n * 53) % 97 + 3 + n / 4);
}

// The samples one case writes and the pane ticks it runs, on the window's test clock. Data
// records go into the ring as the sampler stores them (a µs stamp, one F64 per expression).
struct SAMPLING_RUN {
  CTimelineWindow* w = nullptr;
  U32 NumExprs = 1;
  U64 NumData = 0;        // data samples in the ring
  std::vector<U32> Power; // raw power values in the store
  void Data(U64 Count) {
    std::vector<U8> Rec(8 + 8 * NumExprs);
    for (U64 n = NumData; n < NumData + Count; n++) {
      const U64 Stamp = 10 * n + 1;
      memcpy(Rec.data(), &Stamp, 8);
      for (U32 e = 0; e < NumExprs; e++) {
        const double v = _DataValue(e, n);
        memcpy(&Rec[8 + 8 * e], &v, 8);
      }
      ASSERT_EQ(FIFO_Write(DSAMPLE_GetRing(), Rec.data(), Rec.size()), Rec.size());
    }
    NumData += Count;
  }
  void AddPower(U64 Count) {
    std::vector<U64> Block;
    for (U64 i = 0; i < Count; i++) {
      Power.push_back(_PowerValue(Power.size()));
      Block.push_back((U64)Power.back() << 32 | (10 * Power.size()));
    }
    ASSERT_EQ(POWER_AddSamples(Block.data(), (U32)Count), Count * POWER_ITEM_SIZE);
  }
  void TickData(qint64 Ms = 30) {
    s_Now += Ms;
    w->OnPeriodicUpdateTimeoutData();
  }
  void TickPower(qint64 Ms = 30) {
    s_Now += Ms;
    w->OnPeriodicUpdateTimeoutPower();
  }
  void SetAverageLength(int Index) { w->Form().comboBoxAvgFilterLen->setCurrentIndex(Index); }
  // Per graph of the pane, every value written since the ring was emptied, oldest first.
  std::vector<std::vector<double>> Written(int Pane) const {
    std::vector<std::vector<double>> a;
    if (Pane == GRAPH_PANE_DATA) {
      for (U32 e = 0; e < NumExprs; e++) {
        a.emplace_back();
        for (U64 n = 0; n < NumData; n++)
          a.back().push_back(_DataValue(e, n));
      }
      return a;
    }
    a.emplace_back(Power.begin(), Power.end());
    const int Len = POWER_GetStore()->AvgFilterLen;
    if (Len > 0) { // the running mean, kept in single precision
      a.emplace_back();
      for (size_t k = 0; k < Power.size(); k++)
        a.back().push_back((float)_MeanUpTo(Power, k, (size_t)Len));
    }
    return a;
  }
};

// The pane's graphs against the values written (per graph) of which the ring holds the last
// Capacity: the covered count is the number held; the blocks are contiguous from sample 0,
// full but for the first and the last, with the extremes of their samples; a data graph's
// extremes are those of every value written, its changes and average those of the values
// while the ring has dropped none.
void _CheckCountedOnce(int Pane, const std::vector<std::vector<double>>& Written, U64 Capacity) {
  ASSERT_EQ(GRAPH_GetCount(Pane), (I32)Written.size());
  for (I32 g = 0; g < (I32)Written.size(); g++) {
    SCOPED_TRACE(g);
    const std::vector<double>& All = Written[(size_t)g];
    const std::vector<double> v(All.end() - (ptrdiff_t)std::min<U64>(All.size(), Capacity),
                                All.end());
    const GRAPH_INFO& Info = GRAPH_Get(Pane, g);
    EXPECT_EQ(GRAPH_GetCoveredSampleCount(Info), (I64)v.size());
    const double Tol = g == 1 && Pane == GRAPH_PANE_POWER ? 1e-4 : 0; // the mean as stored
    size_t Start = 0;
    for (qsizetype b = 0; b < Info.Blocks.size(); b++) {
      SCOPED_TRACE(b);
      const GRAPH_BLOCK& Blk = Info.Blocks[b];
      EXPECT_EQ(Blk.Start, (I32)Start);
      if (b > 0 && b + 1 < Info.Blocks.size()) {
        EXPECT_EQ(Blk.Count, 100);
      }
      const size_t End = Start + (size_t)Blk.Count;
      ASSERT_TRUE(Blk.Count >= 1 && Blk.Count <= 100 && End <= v.size()) << Blk.Count;
      const auto [Low, High] = std::minmax_element(v.begin() + Start, v.begin() + End);
      EXPECT_NEAR(Blk.Min, *Low, Tol);
      EXPECT_NEAR(Blk.Max, *High, Tol);
      Start = End;
    }
    EXPECT_EQ(Start, v.size()) << "the blocks end at the newest sample";
    if (Pane != GRAPH_PANE_DATA) continue; // power graphs keep no statistics
    auto Stat = [g](I32 Kind) { return GRAPH_GetGraphStatistic(GRAPH_PANE_DATA, g, Kind); };
    EXPECT_EQ(Stat(GRAPH_STAT_COUNT), (double)v.size());
    EXPECT_EQ(Stat(GRAPH_STAT_MIN), *std::min_element(All.begin(), All.end()));
    EXPECT_EQ(Stat(GRAPH_STAT_MAX), *std::max_element(All.begin(), All.end()));
    if (v.size() < All.size()) continue;
    EXPECT_EQ(Stat(GRAPH_STAT_NUM_CHANGES), (double)(v.size() - 1));
    double Sum = 0;
    for (double x : v)
      Sum += x;
    EXPECT_NEAR(Stat(GRAPH_STAT_AVERAGE), Sum / (double)v.size(), 1e-9);
  }
}

} // namespace

// Whatever the order of a graph rebuild and a fetch, every sample the rings hold is counted
// once: the covered count is the number of samples held, the blocks hold 100 samples each
// with their extremes, and the data graphs' statistics are those of the samples written.
TEST(TimelineWindow, EverySampleCountedOnce) {
  const struct {
    const char* sWhat;
    int Pane;
    std::function<void(SAMPLING_RUN&)> Run;
  } aCases[] = {
      {"data: graphs built before the samples arrive", GRAPH_PANE_DATA,
       [](SAMPLING_RUN& r) {
         r.TickData();
         r.Data(100);
         r.TickData();
       }},
      {"data: samples waiting at the first tick", GRAPH_PANE_DATA,
       [](SAMPLING_RUN& r) {
         r.Data(100);
         r.TickData();
       }},
      {"data: setup change with samples waiting", GRAPH_PANE_DATA,
       [](SAMPLING_RUN& r) {
         r.TickData();
         r.Data(130);
         r.TickData();
         r.Data(50);
         r.w->OnDataSamplingSetupChanged();
         r.TickData();
       }},
      {"data: setup change inside the fetch interval, more samples before the fetch",
       GRAPH_PANE_DATA,
       [](SAMPLING_RUN& r) {
         r.Data(100);
         r.TickData();
         r.Data(50);
         r.w->OnDataSamplingSetupChanged();
         r.TickData(5); // rebuilt; the fetch is not due yet
         r.Data(30);
         r.TickData();
       }},
      {"data: the ring drops covered samples before the fetch", GRAPH_PANE_DATA,
       [](SAMPLING_RUN& r) {
         ASSERT_EQ(DSAMPLE_GetCapacity(), 1000u);
         r.Data(100);
         r.TickData();
         r.Data(50);
         r.w->OnDataSamplingSetupChanged();
         r.TickData(5);
         r.Data(900); // 50 of the oldest samples dropped, 950 unread
         r.TickData();
       }},
      {"data: the ring drops every covered sample before the fetch", GRAPH_PANE_DATA,
       [](SAMPLING_RUN& r) {
         r.Data(100);
         r.TickData();
         r.Data(50);
         r.w->OnDataSamplingSetupChanged();
         r.TickData(5);
         r.Data(1000); // the ring holds only unread samples
         r.TickData();
       }},
      {"data: an expression added, the ring emptied and refilled before the tick", GRAPH_PANE_DATA,
       [](SAMPLING_RUN& r) {
         r.Data(100);
         r.TickData();
         CDataSamplingWindow::GetInstance()->GetSetupModel()->Expressions << CExpression("b");
         r.NumExprs = 2;
         DSAMPLE_ResetBuffer();
         r.NumData = 0;
         r.Data(60);
         r.w->OnDataSamplingSetupChanged();
         r.TickData();
       }},
      {"power: graphs built before the samples arrive", GRAPH_PANE_POWER,
       [](SAMPLING_RUN& r) {
         r.SetAverageLength(1);
         r.TickPower();
         r.AddPower(70);
         r.TickPower();
       }},
      {"power: samples waiting at the first tick", GRAPH_PANE_POWER,
       [](SAMPLING_RUN& r) {
         r.SetAverageLength(1);
         r.AddPower(120);
         r.TickPower();
       }},
      {"power: average length changed with samples waiting", GRAPH_PANE_POWER,
       [](SAMPLING_RUN& r) {
         r.SetAverageLength(1);
         r.AddPower(50);
         r.TickPower();
         r.AddPower(80);
         r.SetAverageLength(2);
         r.TickPower();
       }},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    std::unique_ptr<CTimelineWindow> w = _MakeWindow();
    w->GetPeriodicTimer()->stop();
    s_Now = 9000000;
    PLOTPANE_SetClock(_Clock);
    CDataSamplingSetupModel* pSetup = CDataSamplingWindow::GetInstance()->GetSetupModel();
    pSetup->Expressions = {CExpression("a")};
    pSetup->Colors.clear();
    DSAMPLE_Clear();
    DSAMPLE_SetUniformSpacing(false);
    ASSERT_EQ(DSAMPLE_SetDataLimit(16), 0);
    DSAMPLE_ResetBuffer();
    ASSERT_NO_FATAL_FAILURE(_PreparePowerStore());
    SAMPLING_RUN r;
    r.w = w.get();
    c.Run(r);
    const U64 Capacity =
        c.Pane == GRAPH_PANE_DATA ? DSAMPLE_GetCapacity() : POWER_GetStore()->RawSamples.NumItems;
    _CheckCountedOnce(c.Pane, r.Written(c.Pane), Capacity);
    r.SetAverageLength(0);
    POWER_ClearStore();
    pSetup->Expressions.clear();
    DSAMPLE_Clear();
    DSAMPLE_ResetBuffer();
    GRAPH_ResetTable();
    PLOTPANE_SetClock(nullptr);
  }
}

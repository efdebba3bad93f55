/*
 * Builds a plot window with three panes, data, power and code, over made-up data ranges from
 * g_aPlotTestData. The constructor creates the widgets and actions, collects pointers to them in
 * one control set per pane, and then connects each pane's handler to its plot info, controls,
 * range function and painter. Handlers, sample tables and the show-time function are also
 * registered through the global PLOTPANE functions, so the destructor withdraws them before
 * deleting the objects. Tests change the data or the controls and call UpdateAll to bring every
 * pane up to date.
 */
#include "tests/gui/windows/timeline/plot_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSplitter>
#include <QTest>

#include "core/styleids.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CLongRangeScrollBar.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CPlotPainter.h"
#include "gui/windows/timeline/CTimelineInputHandler.h"
#include "gui/windows/timeline/CTimelinePainter.h"

// Global because the range functions get no context argument. The values stay from one test to the
// next, so a fixture has to set them afresh.
PLOT_TEST_DATA g_aPlotTestData[PLOTPANE_NUM];

namespace {

const U64 MAX64 = 9223372036854775807ull;
// Indexed by pane. The first two names are also the keys under which the sample tables are
// registered and withdrawn.
const char* const _asPainter[PLOTPANE_NUM] = {"graphPainterData", "graphPainterPower",
                                              "timelinePainter"};
const char* const _asScrollY[PLOTPANE_NUM] = {"scrollBarDataY", "scrollBarPowerY",
                                              "scrollBarCodeY"};

// The function type has no pane argument, so each pane gets its own instance. The time range is
// narrowed, not replaced, so the caller must fill it in first: 3 to 20 on data from 0 to 10 gives
// 3 to 10. The value range is simply overwritten.
template <int Pane>
void _Range(I64* pLeft, I64* pRight, double* pBottom, double* pTop, I64* pStartOffset) {
  const PLOT_TEST_DATA& d = g_aPlotTestData[Pane];
  *pLeft = std::max(*pLeft, d.Left);
  *pRight = std::min(*pRight, d.Right);
  *pBottom = d.Bottom;
  *pTop = d.Top;
  if (pStartOffset) *pStartOffset = d.StartOffset;
}
// In pane order, one instance for each pane; another pane would need its own entry here.
PLOT_DATA_RANGE_FUNC* const _apfRange[PLOTPANE_NUM] = {_Range<0>, _Range<1>, _Range<2>};

void _ShowTimeInAllPanes(I64 Time) {
  for (int n = 0; n < PLOTPANE_NUM; n++) {
    CPlotInputHandler* p = PLOTPANE_GetHandler(n);
    // A pane has no handler once the destructor has withdrawn it.
    if (!p) continue;
    p->EnsureVisible(Time);
    p->FullUpdate();
  }
}

CLongRangeScrollBar* _ScrollBar(QWidget* pParent, Qt::Orientation o, const char* sName) {
  auto* p = new CLongRangeScrollBar(o, pParent);
  if (sName) p->setObjectName(QLatin1String(sName));
  p->SetRange64(MAX64);
  p->SetValue64(0);
  // Keeps mouse events on the bar from passing on to the window, where the handlers' event filters
  // would see them.
  p->setAttribute(Qt::WA_NoMousePropagation);
  return p;
}

// The positions matter more than the texts, because the time per division is looked up by index.
// An entry added or moved here would no longer match that table.
QStringList _TimeScaleItems() {
  QStringList Items;
  const char* const asUnit[] = {"ns", "us", "ms", "s"};
  const int aMantissa[] = {1, 2, 5};
  const int aDecade[] = {1, 10, 100};
  // The mantissa changes with every entry, the decade every three and the unit every nine. Entry
  // 20 takes 5, 1 and "ms" and becomes "5 ms / Div"; the last, 29, is "5 s / Div".
  for (int i = 0; i < 30; i++) {
    Items << QStringLiteral("%1 %2 / Div")
                 .arg(aMantissa[i % 3] * aDecade[(i / 3) % 3])
                 .arg(QLatin1String(asUnit[i / 9]));
  }
  Items << QStringLiteral("10 s / Div") << QStringLiteral("100 s / Div")
        << QStringLiteral("200 s / Div") << QStringLiteral("500 s / Div")
        << QStringLiteral("Fit Width") << QStringLiteral("Continuous");
  return Items;
}

} // namespace

void CTestSampleTable::SelectRow(I64 Row) {
  // Rows outside the table leave the selection alone, and the check comes before the row is cut
  // down to an int.
  if (Row < 0 || Row >= m_pTable->rowCount()) return;
  m_pTable->setCurrentCell((int)Row, 0);
  m_pTable->scrollToItem(m_pTable->item((int)Row, 0));
}

// The window is the parent and deletes the action. A null name leaves it unnamed.
QAction* CPlotTestWindow::_Action(const char* sName, const QString& Text) {
  auto* p = new QAction(Text, this);
  if (sName) p->setObjectName(QLatin1String(sName));
  return p;
}

CPlotTestWindow::CPlotTestWindow(PLOT_TEST_CODE_PANE CodePane) {
  setObjectName(QStringLiteral("GraphWindow"));
  resize(900, 760);
  pTimeScale = new QComboBox(this);
  pTimeScale->setObjectName(QStringLiteral("comboBoxTimeScale"));
  pTimeScale->addItems(_TimeScaleItems());
  pPinCursor = new QComboBox(this);
  pPinCursor->setObjectName(QStringLiteral("comboBoxPinCursor"));
  // The order matches PLOT_GetCursorPinPercent: entry 0 leaves the cursor free, entry 1 is 0 % and
  // entry 6, the center, 50 %.
  pPinCursor->addItems({"Cursor Movable", "Cursor Left", "Cursor at 10 %", "Cursor at 20 %",
                        "Cursor at 30 %", "Cursor at 40 %", "Cursor at center", "Cursor at 60 %",
                        "Cursor at 70 %", "Cursor at 80 %", "Cursor at 90 %"});
  pPinCursor->hide();
  pTimeStamps = new QComboBox(this);
  pTimeStamps->setObjectName(QStringLiteral("comboBoxTimeStamps"));
  pTimeStamps->addItems({"Time", "Cycles"});
  pSlider = new QSlider(Qt::Horizontal, this);
  pSlider->setObjectName(QStringLiteral("sliderTimeScale"));
  pSlider->setInvertedAppearance(true);
  // Spans nearly the whole int range, unlike a 0 to 10000 slider; the steps of 85899345 are about
  // one fiftieth of it.
  pSlider->setRange(-2147483647, 2147483647);
  pSlider->setSingleStep(85899345);
  pSlider->setPageStep(85899345);
  pSlider->hide();
  pTimeScale->setGeometry(0, 0, 150, 24);
  pTimeStamps->setGeometry(160, 0, 100, 24);
  pSlider->setGeometry(270, 0, 200, 24);
  pScrollX = _ScrollBar(this, Qt::Horizontal, "scrollBarX");
  pScrollX->setGeometry(0, 740, 860, 16);
  // Has no parent and so is never shown with the window; the destructor deletes it.
  pCursorScroll = _ScrollBar(nullptr, Qt::Horizontal, nullptr);
  pSplitter = new QSplitter(Qt::Vertical, this);
  pSplitter->setObjectName(QStringLiteral("splitter"));
  pSplitter->setGeometry(0, 30, 860, 705);
  for (int n = 0; n < PLOTPANE_NUM; n++) {
    // The handler loop below tests the same condition; the two must agree so that the timeline
    // painter gets the timeline handler.
    const bool Timeline = n == PLOTPANE_CODE && CodePane == PLOT_TEST_TIMELINE_CODE;
    apPainter[n] = Timeline ? new CTimelinePainter : new CPlotPainter;
    apPainter[n]->setObjectName(QLatin1String(_asPainter[n]));
    apPainter[n]->setFocusPolicy(Qt::StrongFocus);
    // The splitter becomes the painter's parent and so its owner.
    pSplitter->addWidget(apPainter[n]);
    apScrollY[n] = _ScrollBar(this, Qt::Vertical, _asScrollY[n]);
    // Bars start at 30, 265 and 500, each 230 high with a gap of 5, roughly beside their panes.
    apScrollY[n]->setGeometry(862, 30 + 235 * n, 16, 230);
  }
  pSplitter->setSizes({230, 230, 230});
  // Only the data and power panes have a check box and a sample table of their own.
  for (int n = 0; n < 2; n++) {
    apDrawPoints[n] = new QCheckBox(this);
    apDrawPoints[n]->setObjectName(n == 0 ? QStringLiteral("checkBoxDrawPointsData")
                                          : QStringLiteral("checkBoxDrawPointsPower"));
    apDrawPoints[n]->setGeometry(480 + 30 * n, 0, 24, 24);
    // The table gets no parent, so the destructor has to delete it.
    apTable[n] = new QTableWidget(100, 1);
    for (int r = 0; r < 100; r++)
      apTable[n]->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
    // Starts in the middle, leaving rows to move to in both directions.
    apTable[n]->setCurrentCell(50, 0);
    m_apSampleTable[n] = new CTestSampleTable(apTable[n]);
    PLOTPANE_SetSampleTable(QLatin1String(_asPainter[n]), m_apSampleTable[n]);
  }
  QAction* pFitWidth = _Action("actionGraphWindowFitWidth", QStringLiteral("Fit Width"));
  QAction* pGoToCursor = _Action("actionGraphWindowGoToCursor", QStringLiteral("Go To Cursor"));
  QAction* pGoToTime = _Action("actionGraphWindowGoToTime", QStringLiteral("Go To Time"));
  QAction* pSetOffset = _Action("actionGraphWindowSetOffsetToCode", QStringLiteral("Set Offset"));
  QAction* pYRange = _Action("actionGraphWindowSetYAxisRange", QStringLiteral("Set Y-Axis Range"));
  for (int n = 0; n < PLOTPANE_NUM; n++) {
    // For the code pane the reference binds to the common part of CodeControls, so this loop fills
    // that too and only the code-specific fields remain for later.
    PLOT_CONTROLS& c = n < 2 ? aControls[n] : CodeControls;
    c.TimeScale = pTimeScale;
    c.TimeStamps = pTimeStamps;
    c.PinCursor = pPinCursor;
    // The code pane, 2, shares the data pane's check box.
    c.DrawPoints = apDrawPoints[n == 1 ? 1 : 0];
    c.TimeScaleSlider = pSlider;
    c.HorizontalScrollBar = pScrollX;
    c.VerticalScrollBar = apScrollY[n];
    c.CursorScrollBar = n == PLOTPANE_CODE ? pCursorScroll : nullptr;
    c.Splitter = pSplitter;
    c.FitWidthAction = pFitWidth;
    // The two height actions are created anew for each pane, since every pane has its own value
    // axis; the other actions in this loop are shared.
    c.FitHeightAction = _Action(nullptr, QString());
    c.GoToCursorAction = pGoToCursor;
    c.GoToTimeAction = pGoToTime;
    c.AutoFitHeightAction = _Action(nullptr, QString());
    c.AutoFitHeightAction->setCheckable(true);
    c.SetOffsetToCodeAction = pSetOffset;
    c.SetYAxisRangeAction = pYRange;
  }
  PLOT_CODE_CONTROLS& k = CodeControls;
  k.GoToStartAction = _Action("actionGraphWindowGotoFuncStart", QStringLiteral("Go To Start of"));
  k.GoToEndAction = _Action("actionGraphWindowGotoFuncEnd", QStringLiteral("Go To End of"));
  k.NextOnLevelAction =
      _Action("actionGraphWindowGotoNextFunc", QStringLiteral("Go To &Next function on level"));
  k.PrevOnLevelAction =
      _Action("actionGraphWindowGotoPrevFunc", QStringLiteral("Go To Pre&vious function on level"));
  k.NextExecutionAction =
      _Action("actionGraphWindowGotoNextExec", QStringLiteral("Go to &next execution"));
  k.PrevExecutionAction =
      _Action("actionGraphWindowGotoPrevExec", QStringLiteral("Go To Pre&vious execution"));
  k.InstCountLabel = new QLabel(this);
  k.InstCountLabel->setObjectName(QStringLiteral("labelFunctionInfo"));
  k.InstCountLabel->setGeometry(520, 0, 150, 24);
  k.InstCountTextLabel = new QLabel(this);
  k.InstCountTextLabel->setObjectName(QStringLiteral("labelFunctionInfoText"));
  k.InstCountTextLabel->setGeometry(680, 0, 150, 24);
  // Makes Qt send the window hover events, which the handlers' event filters can then see.
  setAttribute(Qt::WA_Hover);
  for (int n = 0; n < PLOTPANE_NUM; n++) {
    apPainter[n]->SetPlotInfo(&aInfo[n]);
    apPainter[n]->SetPlotFont(GetAppFont(FONT_APP));
    if (n == PLOTPANE_CODE && CodePane == PLOT_TEST_TIMELINE_CODE) {
      apHandler[n] = new CTimelineInputHandler(this); // filters the window itself
    } else {
      apHandler[n] = new CPlotInputHandler(this);
      // Qt calls the filter installed last first, so the power handler sees a window event before
      // the data handler.
      installEventFilter(apHandler[n]);
    }
    apHandler[n]->SetPlotInfo(&aInfo[n]);
    apHandler[n]->SetControls(n < 2 ? &aControls[n] : &CodeControls);
    apHandler[n]->SetDataRangeProvider(_apfRange[n]);
    // The painter comes last, once the handler has its info, controls and range function.
    apHandler[n]->SetPlotWidget(apPainter[n]);
    PLOTPANE_SetHandler(n, apHandler[n]);
  }
  PLOTPANE_SetShowTimeFunc(_ShowTimeInAllPanes);
}

CPlotTestWindow::~CPlotTestWindow() {
  for (int n = 0; n < PLOTPANE_NUM; n++) {
    // Withdrawn before it is deleted, so that a lookup by pane cannot return a dead handler. The
    // handlers go while the painters and controls they point to still exist; those are deleted
    // later with the window.
    PLOTPANE_SetHandler(n, nullptr);
    delete apHandler[n];
  }
  PLOTPANE_SetShowTimeFunc(nullptr);
  for (int n = 0; n < 2; n++) {
    // The registration goes first, then the adapter, then the table the adapter points to.
    PLOTPANE_SetSampleTable(QLatin1String(_asPainter[n]), nullptr);
    delete m_apSampleTable[n];
    delete apTable[n];
  }
  delete pCursorScroll;
}

// Keyboard focus takes effect only in an active window, so activation is awaited first. Returns
// false if either wait times out; a test should not go on then.
bool CPlotTestWindow::ShowWithFocus(int Pane) {
  show();
  activateWindow();
  if (!QTest::qWaitForWindowActive(this)) return false;
  apPainter[Pane]->setFocus();
  UpdateAll();
  return QTest::qWaitFor([&] { return apPainter[Pane]->hasFocus(); });
}

void CPlotTestWindow::UpdateAll() {
  // Needs a handler in every pane, which the constructor provides.
  for (CPlotInputHandler* p : apHandler)
    p->FullUpdate();
}

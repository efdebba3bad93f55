// The timeline window's form "GraphWindow": the widget tree, the actions, the initial texts.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QSlider>
#include <QSpacerItem>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/styleids.h"
#include "gui/framework/CToolBar.h"
#include "gui/widgets/CDockablePopup.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/icons.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/CLongRangeScrollBar.h"
#include "gui/windows/timeline/CTimelinePainter.h"
#include "gui/windows/timeline/CTimelineWindow.h"

namespace {

// Translation context of the form's texts, also used as the window's object name when it has none.
// Translations are looked up under this string, so changing it loses them.
const char* const CONTEXT = "GraphWindow";

// How the form sets an action's check state.
enum ACTION_CHECK : U8 {
  // _SetupActions then calls neither setCheckable nor setChecked.
  CHECK_UNSET,       // left as Qt makes it
  CHECK_OFF,         // checkable, not checked
  CHECK_ON,          // checkable and checked
  CHECK_EXPLICIT_NO, // set explicitly not checkable and not checked
};

// One action, read in two passes: _SetupActions creates it with name, icon and check state, and
// _RetranslateUi sets the texts and the shortcut. Both passes go by Id, so the order of the rows
// is free, but each Id must appear once: the assertion below checks the number of rows, not that
// they differ.
struct ACTION_ROW {
  GRAPH_ACTION Id;
  const char* sName;
  const char* sText;
  const char* sToolTip;  // "" none
  // Goes through the translation before it is parsed as a key sequence, so a language can have its
  // own keys.
  const char* sShortcut; // "" none
  const char* sIcon;     // compiled-in icon file name; "" none
  ACTION_CHECK Check;
  bool WidgetContext; // the shortcut works only within the window and its children
};

// clang-format off
const ACTION_ROW _aActions[] = {
  {GA_UNIFORM_SAMPLE_SPACING, "actionGraphWindowUniformSampleSpacing", "&Uniform Sample Spacing", "", "", "", CHECK_OFF, true},
  {GA_SET_OFFSET_TO_CODE, "actionGraphWindowSetOffsetToCode", "Set &Offset To Code", "", "", "", CHECK_UNSET, false},
  {GA_SET_Y_AXIS_RANGE, "actionGraphWindowSetYAxisRange", "Set &Y-Axis Range...", "", "", "", CHECK_UNSET, false},
  {GA_OPEN_SAMPLING_WIN, "actionGraphWindowOpenSamplingWin", "Open Sampling &Window", "Open Sampling Window", "", "", CHECK_UNSET, false},
  {GA_FIT_WIDTH, "actionGraphWindowFitWidth", "Fit W&idth", "", "Ctrl+I", "", CHECK_UNSET, false},
  {GA_FIT_HEIGHT, "actionGraphWindowFitHeight", "Fit &Height", "Fit Height", "Ctrl+E", "", CHECK_UNSET, false},
  {GA_GO_TO_CURSOR, "actionGraphWindowGoToCursor", "Go To C&ursor", "Go To Cursor", "Ctrl+C", "", CHECK_UNSET, false},
  {GA_GO_TO_TIME, "actionGraphWindowGoToTime", "Go To &Time...", "Go To Time", "Ctrl+G", "clock-frame.png", CHECK_UNSET, false},
  {GA_SHOW_LEGEND, "actionGraphWindowShowLegend", "&Legend", "Toggle Legend", "", "", CHECK_ON, false},
  {GA_SHOW_TOOLBAR, "actionGraphWindowShowToolbar", "&Toolbar", "Toggle Toolbar", "", "", CHECK_ON, false},
  {GA_AUTO_FIT_HEIGHT, "actionGraphWindowAutoFitHeight", "&Auto Fit Height", "Auto Fit Height", "Ctrl+A", "", CHECK_ON, false},
  {GA_TOGGLE_TIME_REF, "actionGraphWindowToggleTimeRef", "Toggle &Reference", "Toggle Reference", "R", "", CHECK_UNSET, false},
  {GA_DRAW_POINTS, "actionGraphWindowDrawPoints", "Draw Poi&nts", "Draw Points", "", "", CHECK_OFF, false},
  {GA_SHOW_NAMES_AT_CURSOR, "actionGraphWindowShowNamesAtCursor", "Show Names at Cursor", "Show Names at Cursor", "", "", CHECK_OFF, false},
  {GA_SET_COLOR, "actionGraphWindowSetColor", "Set &Color...", "Set Graph Color", "", "paint-brush.png", CHECK_EXPLICIT_NO, true},
  {GA_SHOW_ALL, "actionGraphWindowShowAll", "&Show All", "Show all Graphs", "Shift+L", "", CHECK_EXPLICIT_NO, true},
  {GA_HIDE_ALL, "actionGraphWindowHideAll", "&Hide All", "Hide all Graphs", "Shift+L", "", CHECK_EXPLICIT_NO, true},
  {GA_RESET_COLORS, "actionGraphWindowResetColors", "&Reset Colors", "Resets the Graph Colors", "Shift+L", "colors-reset.png", CHECK_EXPLICIT_NO, true},
  {GA_SHOW_GRAPH, "actionGraphWindowShowGraph", "S&how", "Show Selected Graph Only", "Shift+L", "", CHECK_EXPLICIT_NO, true},
  {GA_GOTO_FUNC_END, "actionGraphWindowGotoFuncEnd", "Go To End of", "Scrolls to the last instruction of the current function", "Ctrl+Right", "arrow-right-small.png", CHECK_UNSET, true},
  {GA_GOTO_FUNC_START, "actionGraphWindowGotoFuncStart", "Go To Start of", "Scrolls to the first instruction of the current function", "Ctrl+Left", "arrow-left-small.png", CHECK_UNSET, true},
  {GA_GOTO_NEXT_FUNC, "actionGraphWindowGotoNextFunc", "Go To &Next function on level", "Scrolls to the next function", "Ctrl+End", "arrow-right-small.png", CHECK_UNSET, true},
  {GA_GOTO_PREV_FUNC, "actionGraphWindowGotoPrevFunc", "Go To Pre&vious function on level", "Scrolls to the previous function", "Ctrl+Home", "arrow-left-small.png", CHECK_UNSET, true},
  {GA_GOTO_NEXT_EXEC, "actionGraphWindowGotoNextExec", "Go to &next execution", "Scrolls to the next execution of the selected function", "Ctrl+Shift+Right", "arrow-right-small.png", CHECK_UNSET, true},
  {GA_GOTO_PREV_EXEC, "actionGraphWindowGotoPrevExec", "Go To Pre&vious execution", "Scrolls to the previous execution of the selected function", "Ctrl+Shift+Left", "arrow-left-small.png", CHECK_UNSET, true},
  {GA_CLEAR_TIME_REFS, "actionGraphWindowClearTimeRefs", "Clear &All References", "Clear all Time References", "", "", CHECK_UNSET, true},
  {GA_GOTO_TIME_REF, "actionGraphWindowGotoTimeRef", "&Go To Reference", "Go To Time Reference", "", "", CHECK_UNSET, true},
  {GA_AUTO_SCROLL, "actionGraphWindowAutoScroll", "&Auto Scroll", "Auto scroll while program is running", "", "", CHECK_OFF, false},
  {GA_SHOW_DATA, "actionGraphWindowShowData", "&Data", "Show Data Pane", "", "", CHECK_OFF, false},
  {GA_SHOW_POWER, "actionGraphWindowShowPower", "&Power", "Show Power Pane", "", "", CHECK_OFF, false},
  {GA_SHOW_CODE, "actionGraphWindowShowCode", "C&ode", "ShowCode Pane", "", "", CHECK_OFF, false},
};
// clang-format on
static_assert(sizeof(_aActions) / sizeof(_aActions[0]) == GA_NUM, "one row per action");

// The initial items of the five tool-bar drop-downs.
struct COMBO_ITEMS {
  // A pointer to member, so that the table can be constant and exist before any form does;
  // _RetranslateUi applies it to the form it is given.
  QComboBox* GRAPH_WINDOW_FORM::*pField;
  // Entries without an initialiser are null and are skipped when the box is filled. A fourth item
  // needs a larger array.
  const char* asItems[3];
};
// _SelectValueOf looks up the clear-event box by exact, case-sensitive text, so an item worded
// differently from the variable's value text is not found there.
const COMBO_ITEMS _aInitialItems[] = {
    {&GRAPH_WINDOW_FORM::comboBoxClearEvent, {"Clear On Reset", "Clear On Resume", "Clear Never"}},
    {&GRAPH_WINDOW_FORM::comboBoxTimeScale, {"100 us / Div"}},
    {&GRAPH_WINDOW_FORM::comboBoxPinCursor, {"Cursor at 10 %"}},
    {&GRAPH_WINDOW_FORM::comboBoxAvgFilterTime, {"10 ms"}},
    {&GRAPH_WINDOW_FORM::comboBoxAvgFilterLen, {"10 Samples"}},
};

// Qt returns the source text itself when no translation is installed for it, so the English
// strings double as lookup keys and as the default display.
QString _Tr(const char* sText) {
  return QApplication::translate(CONTEXT, sText);
}

// T needs a constructor that takes just the parent. The parent owns the object and deletes it, so
// the form's pointers must not be deleted separately. The object name is what
// QMetaObject::connectSlotsByName searches for at the end of _SetupUi.
template <typename T> T* _New(QWidget* pParent, const char* sName) {
  T* p = new T(pParent);
  p->setObjectName(QLatin1String(sName));
  return p;
}

// A negative spacing keeps the style's default gap between items, while 0 removes it. The title
// layout of a legend uses the default, the pane layouts pass 0.
void _Margins0(QLayout* pLayout, int Spacing = -1) {
  pLayout->setContentsMargins(0, 0, 0, 0);
  if (Spacing >= 0) pLayout->setSpacing(Spacing);
}

// Button that shows or hides a pane. It refuses the focus so that a click leaves it on the
// painter, on which the highlighted title and the status text depend. It must be made checkable
// before it is checked, because Qt ignores setChecked on a button that is not checkable.
QToolButton* _PaneButton(QWidget* pParent, const char* sName) {
  QToolButton* p = _New<QToolButton>(pParent, sName);
  p->setFocusPolicy(Qt::NoFocus);
  p->setCheckable(true);
  p->setChecked(true);
  p->setToolButtonStyle(Qt::ToolButtonTextOnly);
  p->setAutoRaise(true);
  return p;
}

// Frameless and without focus, so choosing an item does not take the keyboard from the painter in
// use.
QComboBox* _ToolCombo(QWidget* pParent, const char* sName) {
  QComboBox* p = _New<QComboBox>(pParent, sName);
  p->setFocusPolicy(Qt::NoFocus);
  p->setFrame(false);
  return p;
}

// Auto-repeat sends further clicks while the button is held down, so a long press keeps zooming.
QToolButton* _ZoomButton(QWidget* pParent, const char* sName, const char* sIcon) {
  QToolButton* p = _New<QToolButton>(pParent, sName);
  p->setFocusPolicy(Qt::NoFocus);
  p->setIcon(GetIcon(QLatin1String(sIcon)));
  p->setAutoRepeat(true);
  p->setAutoRaise(true);
  return p;
}

// White is set for all three colour groups; a group left out would fall back to the application's
// palette, and the legend would change colour when its window becomes inactive or disabled.
QPalette _WhitePalette() {
  QPalette Pal;
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    Pal.setColor(g, QPalette::Base, Qt::white);
    Pal.setColor(g, QPalette::Window, Qt::white);
  }
  return Pal;
}

// Base white, window grey 218 when active or inactive; both grey when disabled.
QPalette _TitlePalette() {
  const QColor Grey(218, 218, 218);
  QPalette Pal;
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    Pal.setColor(g, QPalette::Base, Qt::white);
    Pal.setColor(g, QPalette::Window, Grey);
  }
  // The disabled group is set apart from the loop because its base is grey too, unlike that of the
  // other two groups.
  Pal.setColor(QPalette::Disabled, QPalette::Base, Grey);
  Pal.setColor(QPalette::Disabled, QPalette::Window, Grey);
  return Pal;
}

// Caption for the left column of a legend: right alignment puts the text next to the dividing line
// and the control beyond it.
QLabel* _RightLabel(QWidget* pParent, const char* sName) {
  QLabel* p = _New<QLabel>(pParent, sName);
  p->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return p;
}

QComboBox* _NoFocusCombo(QWidget* pParent, const char* sName) {
  QComboBox* p = _New<QComboBox>(pParent, sName);
  p->setFocusPolicy(Qt::NoFocus);
  return p;
}

QCheckBox* _NoFocusCheck(QWidget* pParent, const char* sName) {
  QCheckBox* p = _New<QCheckBox>(pParent, sName);
  p->setFocusPolicy(Qt::NoFocus);
  return p;
}

// The plain shadow draws the line in the foreground colour, without a raised or sunken edge.
QFrame* _VLine(QWidget* pParent, const char* sName) {
  QFrame* p = _New<QFrame>(pParent, sName);
  p->setFrameShape(QFrame::VLine);
  p->setFrameShadow(QFrame::Plain);
  return p;
}

// The names of one legend's objects.
struct LEGEND_NAMES {
  // The panes fill this structure by position, so a field that is moved or inserted here must be
  // moved in all three initialisers too. Neighbouring fields are mostly strings, and the compiler
  // would not notice two of them swapped.
  const char* sWidget;
  const char* sOuterLayout;
  // Selects the class of the outer layout. That layout holds the frame as its single item, so the
  // direction does not change the arrangement.
  bool OuterVertical;
  const char* sFrame;
  const char* sFrameLayout;
  const char* sTitle;
  const char* sTitleLayout;
  const char* sTitleLabel;
  const char* sContents;
  const char* sContentsLayout;
  // Relative to the painter, which is the legend's parent. It is the starting place and size; the
  // layout's size constraint can then change the size.
  QRect Geometry;
  int ContentsBottom; // bottom margin of the contents grid
  int StretchColumn;  // the contents grid's column with stretch 10
  bool ExpandTitle;   // the title label expands both ways
};

// A floating legend over a painter; returns the contents grid. The title label is written.
QGridLayout* _Legend(QWidget* pPainter, const LEGEND_NAMES& n, CDockableWidget** ppWidget,
                     QFrame** ppFrame, QFrame** ppTitle, QLabel** ppTitleLabel,
                     QWidget** ppContents) {
  // The legend is a child of the painter but in none of its layouts, so it floats over the plot
  // and takes no room from it. Inside, the outer layout holds the frame, and the frame's grid
  // holds the title in row 0 and the contents in row 1.
  CDockableWidget* pWidget = _New<CDockableWidget>(pPainter, n.sWidget);
  pWidget->setGeometry(n.Geometry);
  pWidget->setFocusPolicy(Qt::ClickFocus);
  // The outer widget paints no background of its own; the white comes from the frame inside it.
  pWidget->setAutoFillBackground(false);
  // The casts give both branches of the conditional the same pointer type, without which the
  // expression does not compile.
  QBoxLayout* pOuter = n.OuterVertical ? (QBoxLayout*)new QVBoxLayout(pWidget)
                                       : (QBoxLayout*)new QHBoxLayout(pWidget);
  pOuter->setObjectName(QLatin1String(n.sOuterLayout));
  _Margins0(pOuter, 0);
  // Ties the widget's minimum and maximum size to those of its layout, so that the legend follows
  // its contents when graph names are added or removed. The frame's grid below has the same
  // constraint and passes the change outwards.
  pOuter->setSizeConstraint(QLayout::SetMinAndMaxSize);
  QFrame* pFrame = _New<QFrame>(pWidget, n.sFrame);
  pFrame->setPalette(_WhitePalette());
  // Without auto-fill the palette's window colour would not be painted and the plot would show
  // through the legend.
  pFrame->setAutoFillBackground(true);
  pFrame->setFrameShape(QFrame::StyledPanel);
  pFrame->setFrameShadow(QFrame::Raised);
  QGridLayout* pGrid = new QGridLayout(pFrame);
  pGrid->setObjectName(QLatin1String(n.sFrameLayout));
  _Margins0(pGrid, 0);
  pGrid->setSizeConstraint(QLayout::SetMinAndMaxSize);
  QFrame* pTitle = _New<QFrame>(pFrame, n.sTitle);
  // The Maximum policy keeps the title bar at its natural height, so extra height goes to the
  // contents.
  pTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  pTitle->setPalette(_TitlePalette());
  pTitle->setAutoFillBackground(true);
  pTitle->setFrameShape(QFrame::NoFrame);
  pTitle->setFrameShadow(QFrame::Plain);
  QHBoxLayout* pTitleLayout = new QHBoxLayout(pTitle);
  pTitleLayout->setObjectName(QLatin1String(n.sTitleLayout));
  _Margins0(pTitleLayout, 0);
  QLabel* pLabel = _New<QLabel>(pTitle, n.sTitleLabel);
  if (n.ExpandTitle) pLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The splitter's style sheet keeps the frame's palette from reaching the label that covers
  // it, so the label carries the title colours itself.
  pLabel->setPalette(pTitle->palette());
  // A label does not paint its window colour by default, so the palette given above would have no
  // visible effect without this.
  pLabel->setAutoFillBackground(true);
  pLabel->setMargin(2);
  pLabel->setIndent(5);
  pTitleLayout->addWidget(pLabel);
  // Title and contents both span two columns of the frame's grid, so their edges line up.
  pGrid->addWidget(pTitle, 0, 0, 1, 2);
  QWidget* pContents = _New<QWidget>(pFrame, n.sContents);
  QGridLayout* pContentsGrid = new QGridLayout(pContents);
  pContentsGrid->setObjectName(QLatin1String(n.sContentsLayout));
  pContentsGrid->setHorizontalSpacing(4);
  pContentsGrid->setVerticalSpacing(2);
  // Only the bottom margin varies with the pane: 4 pixels for data and power, 2 for code.
  pContentsGrid->setContentsMargins(6, 6, 6, n.ContentsBottom);
  // The other columns have stretch 0, so this one receives the spare width: the names column for
  // data and power, the value column for code.
  pContentsGrid->setColumnStretch(n.StretchColumn, 10);
  pGrid->addWidget(pContents, 1, 0, 1, 2);
  pOuter->addWidget(pFrame);
  *ppWidget = pWidget;
  *ppFrame = pFrame;
  *ppTitle = pTitle;
  *ppTitleLabel = pLabel;
  *ppContents = pContents;
  // The grid is returned empty: each pane adds its own rows to it. The widgets it needs as parents
  // come back through the pointer arguments.
  return pContentsGrid;
}

// Made without a parent; the contents grid becomes its owner when the caller passes it to
// addLayout. A layout that is not added anywhere would leak.
QGridLayout* _NamesGrid(const char* sName) {
  QGridLayout* p = new QGridLayout;
  p->setObjectName(QLatin1String(sName));
  p->setSizeConstraint(QLayout::SetFixedSize);
  p->setHorizontalSpacing(8);
  p->setVerticalSpacing(4);
  return p;
}

// Has the same gap of 4 pixels between rows as the names grid, so rows of equal height in the two
// stay level. It has no parent either until addLayout takes it.
QVBoxLayout* _SelectionColumn(const char* sName) {
  QVBoxLayout* p = new QVBoxLayout;
  p->setObjectName(QLatin1String(sName));
  p->setSpacing(4);
  p->setSizeConstraint(QLayout::SetFixedSize);
  return p;
}

// A pane widget with its horizontal layout; the painter and the scroll bar are added after.
QWidget* _Pane(QSplitter* pSplitter, const char* sName, const char* sLayout, QHBoxLayout** pp) {
  QWidget* p = _New<QWidget>(pSplitter, sName);
  // Together with the splitter's ban on collapsing its children, 30 pixels is the least height a
  // visible pane can be dragged to.
  p->setMinimumSize(0, 30);
  QHBoxLayout* pLayout = new QHBoxLayout(p);
  pLayout->setObjectName(QLatin1String(sLayout));
  _Margins0(pLayout, 0);
  *pp = pLayout;
  // The layout is handed back through pp because the painter and the scroll bar need the pane as
  // their parent and can be created only after it.
  return p;
}

void _Painter(QWidget* p, const char* sName) {
  p->setObjectName(QLatin1String(sName));
  // Wheel focus includes click and tab focus, so scrolling over a painter also makes its pane the
  // focused one, with the title highlighted and the status text switched.
  p->setFocusPolicy(Qt::WheelFocus);
}

CLongRangeScrollBar* _VBar(QWidget* pPane, const char* sName) {
  CLongRangeScrollBar* p = new CLongRangeScrollBar(Qt::Vertical, pPane);
  p->setObjectName(QLatin1String(sName));
  // Swaps the ends at which minimum and maximum appear, to suit a vertical axis whose values grow
  // upwards.
  p->setInvertedAppearance(true);
  return p;
}

// Creates the actions as children of the window, which owns them. Texts and shortcuts are left out
// here and follow in _RetranslateUi, so a change of language does not need new actions.
void _SetupActions(GRAPH_WINDOW_FORM* f, QMainWindow* w) {
  for (const ACTION_ROW& r : _aActions) {
    QAction* p = new QAction(w);
    p->setObjectName(QLatin1String(r.sName));
    if (r.Check != CHECK_UNSET) {
      // CHECK_ON gives true and true, CHECK_OFF true and false, CHECK_EXPLICIT_NO false twice. The
      // order matters: setChecked has no effect on an action that is not checkable yet.
      p->setCheckable(r.Check == CHECK_OFF || r.Check == CHECK_ON);
      p->setChecked(r.Check == CHECK_ON);
    }
    if (*r.sIcon) p->setIcon(GetIcon(QLatin1String(r.sIcon)));
    // The icon stays available for tool buttons but is left out of menus.
    if (r.Id == GA_GO_TO_TIME) p->setIconVisibleInMenu(false);
    // Qt's default context is the whole window. The narrower one keeps the shortcut from firing
    // while the focus is outside this widget and its children, for instance when the window is
    // docked in a larger one.
    if (r.WidgetContext) p->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Stored by Id, not by row, which is what frees the table from the enumeration's order.
    f->apAction[r.Id] = p;
  }
}

void _SetupToolbarFrame(GRAPH_WINDOW_FORM* f) {
  f->frameToolbar = _New<QFrame>(f->centralwidget, "frameToolbar");
  // The tool-bar row keeps its natural height, and the splitter below it takes what is left of the
  // window.
  f->frameToolbar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  f->frameToolbar->setFrameShape(QFrame::NoFrame);
  f->frameToolbar->setFrameShadow(QFrame::Raised);
  QHBoxLayout* pLayout = new QHBoxLayout(f->frameToolbar);
  pLayout->setObjectName(QStringLiteral("horizontalLayout"));
  pLayout->setContentsMargins(0, 0, 0, 0);
  // The expanding spacer comes first and takes the free width, which pushes the controls to the
  // right edge.
  pLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  QWidget* w = f->frameToolbar;
  f->buttonShowData = _PaneButton(w, "buttonShowData");
  f->buttonShowPower = _PaneButton(w, "buttonShowPower");
  f->buttonShowCode = _PaneButton(w, "buttonShowCode");
  f->comboBoxClearEvent = _ToolCombo(w, "comboBoxClearEvent");
  f->comboBoxTimeScale = _ToolCombo(w, "comboBoxTimeScale");
  f->comboBoxPinCursor = _ToolCombo(w, "comboBoxPinCursor");
  f->comboBoxAvgFilterTime = _ToolCombo(w, "comboBoxAvgFilterTime");
  f->comboBoxAvgFilterLen = _ToolCombo(w, "comboBoxAvgFilterLen");
  f->buttonZoomOut = _ZoomButton(w, "buttonZoomOut", "minus-white.png");
  f->sliderTimeScale = _New<QSlider>(w, "sliderTimeScale");
  f->sliderTimeScale->setFocusPolicy(Qt::NoFocus);
  f->sliderTimeScale->setOrientation(Qt::Horizontal);
  f->buttonZoomIn = _ZoomButton(w, "buttonZoomIn", "plus-white.png");
  // The order of this list is the order on screen from left to right, with the slider between the
  // two zoom buttons. The element type is written out because the pointers are of different
  // classes, and no common type could be deduced.
  for (QWidget* p : std::initializer_list<QWidget*>{
           f->buttonShowData, f->buttonShowPower, f->buttonShowCode, f->comboBoxClearEvent,
           f->comboBoxTimeScale, f->comboBoxPinCursor, f->comboBoxAvgFilterTime,
           f->comboBoxAvgFilterLen, f->buttonZoomOut, f->sliderTimeScale, f->buttonZoomIn})
    pLayout->addWidget(p);
}

// The pane is built from the outside in: pane widget, painter, legend over the painter, then the
// legend's rows. The painter has to exist before _Legend is called, as it becomes the legend's
// parent.
void _SetupDataPane(GRAPH_WINDOW_FORM* f) {
  QHBoxLayout* pLayout;
  f->widgetData = _Pane(f->splitter, "widgetData", "horizontalLayout_5", &pLayout);
  f->graphPainterData = new CGraphPainter(f->widgetData);
  _Painter(f->graphPainterData, "graphPainterData");
  const LEGEND_NAMES n = {"widgetDataLegend",
                          "verticalLayout_2",
                          true,
                          "frameDataLegend",
                          "gridLayout",
                          "frameDataTitle",
                          "horizontalLayout_2",
                          "labelDataTitle",
                          "frameDataContents",
                          "gridLayout_2",
                          QRect(70, 20, 171, 141),
                          4,
                          0,
                          true};
  QGridLayout* g = _Legend(f->graphPainterData, n, &f->widgetDataLegend, &f->frameDataLegend,
                           &f->frameDataTitle, &f->labelDataTitle, &f->frameDataContents);
  QWidget* c = f->frameDataContents;
  // Starts empty. The names go on the left and the selection column on the right of the line, both
  // in row 1, with the fixed settings in rows 2 to 4 beneath them, so the settings move down as
  // graphs are added.
  f->layoutDataGraphNames = _NamesGrid("layoutDataGraphNames");
  g->addLayout(f->layoutDataGraphNames, 1, 0);
  g->addWidget(_VLine(c, "lineData"), 1, 1, 3, 1);
  f->layoutDataGraphSelection = _SelectionColumn("layoutDataGraphSelection");
  g->addLayout(f->layoutDataGraphSelection, 1, 2);
  f->labelDataSamplingFreq = _RightLabel(c, "labelDataSamplingFreq");
  g->addWidget(f->labelDataSamplingFreq, 2, 0);
  f->comboBoxDataSamplingFreq = _NoFocusCombo(c, "comboBoxDataSamplingFreq");
  g->addWidget(f->comboBoxDataSamplingFreq, 2, 2);
  f->labelDrawPointsData = _RightLabel(c, "labelDrawPointsData");
  g->addWidget(f->labelDrawPointsData, 3, 0);
  f->checkBoxDrawPointsData = _NoFocusCheck(c, "checkBoxDrawPointsData");
  g->addWidget(f->checkBoxDrawPointsData, 3, 2);
  f->labelShowNamesAtCursor = _RightLabel(c, "labelShowNamesAtCursor");
  g->addWidget(f->labelShowNamesAtCursor, 4, 0);
  f->checkBoxShowNamesAtCursor = _NoFocusCheck(c, "checkBoxShowNamesAtCursor");
  g->addWidget(f->checkBoxShowNamesAtCursor, 4, 2);
  // The painter is added before the scroll bar, which places the bar at the pane's right edge.
  pLayout->addWidget(f->graphPainterData);
  f->scrollBarDataY = _VBar(f->widgetData, "scrollBarDataY");
  pLayout->addWidget(f->scrollBarDataY);
  // A widget added to a splitter goes to the end, so the panes stand from top to bottom in the
  // order in which _SetupUi builds them.
  f->splitter->addWidget(f->widgetData);
}

// Built like the data pane, with one more row for the average current. Captions are in column 0,
// the line in column 1 and the values in column 2.
void _SetupPowerPane(GRAPH_WINDOW_FORM* f) {
  QHBoxLayout* pLayout;
  f->widgetPower = _Pane(f->splitter, "widgetPower", "horizontalLayout_6", &pLayout);
  f->graphPainterPower = new CGraphPainter(f->widgetPower);
  _Painter(f->graphPainterPower, "graphPainterPower");
  const LEGEND_NAMES n = {"widgetPowerLegend",
                          "horizontalLayout_4",
                          false,
                          "framePowerLegend",
                          "gridLayout_3",
                          "framePowerTitle",
                          "horizontalLayout_3",
                          "labelPowerTitle",
                          "framePowerContents",
                          "gridLayout_4",
                          QRect(70, 20, 171, 141),
                          4,
                          0,
                          true};
  QGridLayout* g = _Legend(f->graphPainterPower, n, &f->widgetPowerLegend, &f->framePowerLegend,
                           &f->framePowerTitle, &f->labelPowerTitle, &f->framePowerContents);
  QWidget* c = f->framePowerContents;
  f->layoutPowerGraphNames = _NamesGrid("layoutPowerGraphNames");
  // The names and the selection column both cover rows 0 and 1, so the settings start in row 2.
  g->addLayout(f->layoutPowerGraphNames, 0, 0, 2, 1);
  // Five rows from row 0 reach down to row 4, the last one used, so the line runs the full height
  // of the contents.
  g->addWidget(_VLine(c, "line_2"), 0, 1, 5, 1);
  f->layoutPowerGraphSelection = _SelectionColumn("layoutPowerGraphSelection");
  g->addLayout(f->layoutPowerGraphSelection, 0, 2, 2, 1);
  f->labelAveragePower = _RightLabel(c, "labelAveragePower");
  g->addWidget(f->labelAveragePower, 2, 0);
  f->labelAveragePowerValue = _New<QLabel>(c, "labelAveragePowerValue");
  f->labelAveragePowerValue->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // A copy of the code font is changed, so the 10 points apply to this label alone and not to
  // other users of the font.
  QFont Mono = GetAppFont(FONT_ASM_CODE);
  Mono.setPointSize(10);
  f->labelAveragePowerValue->setFont(Mono);
  g->addWidget(f->labelAveragePowerValue, 2, 2);
  f->labePowerSamplingFreq = _RightLabel(c, "labePowerSamplingFreq");
  g->addWidget(f->labePowerSamplingFreq, 3, 0);
  f->comboBoxPowerSamplingFreq = _NoFocusCombo(c, "comboBoxPowerSamplingFreq");
  g->addWidget(f->comboBoxPowerSamplingFreq, 3, 2);
  f->labelDrawPointsPower = _RightLabel(c, "labelDrawPointsPower");
  f->labelDrawPointsPower->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  g->addWidget(f->labelDrawPointsPower, 4, 0);
  f->checkBoxDrawPointsPower = _NoFocusCheck(c, "checkBoxDrawPointsPower");
  g->addWidget(f->checkBoxDrawPointsPower, 4, 2);
  pLayout->addWidget(f->graphPainterPower);
  f->scrollBarPowerY = _VBar(f->widgetPower, "scrollBarPowerY");
  pLayout->addWidget(f->scrollBarPowerY);
  f->splitter->addWidget(f->widgetPower);
}

// Unlike the other two, this legend has a fixed set of rows and no graph lists. The spare width
// goes to column 2 with the values, and the title label keeps its default size policy.
void _SetupCodePane(GRAPH_WINDOW_FORM* f) {
  QHBoxLayout* pLayout;
  f->widgetCode = _Pane(f->splitter, "widgetCode", "horizontalLayout_7", &pLayout);
  f->timelinePainter = new CTimelinePainter(f->widgetCode);
  _Painter(f->timelinePainter, "timelinePainter");
  const LEGEND_NAMES n = {"widgetCodeLegend",
                          "horizontalLayout_8",
                          false,
                          "frameCodeLegend",
                          "gridLayout_5",
                          "frameCodeTitle",
                          "horizontalLayout_9",
                          "labelCodeTitle",
                          "frameCodeContents",
                          "gridLayout_6",
                          QRect(80, 20, 161, 71),
                          2,
                          2,
                          false};
  QGridLayout* g = _Legend(f->timelinePainter, n, &f->widgetCodeLegend, &f->frameCodeLegend,
                           &f->frameCodeTitle, &f->labelCodeTitle, &f->frameCodeContents);
  QWidget* c = f->frameCodeContents;
  f->labeTimeStamps = _RightLabel(c, "labeTimeStamps");
  g->addWidget(f->labeTimeStamps, 0, 0);
  // Covers the two rows of this legend, the time stamps and the function information.
  g->addWidget(_VLine(c, "lineCode"), 0, 1, 2, 1);
  f->comboBoxTimeStamps = _NoFocusCombo(c, "comboBoxTimeStamps");
  g->addWidget(f->comboBoxTimeStamps, 0, 2);
  f->labelFunctionInfoText = _RightLabel(c, "labelFunctionInfoText");
  // The caption does not grow beyond its text, which leaves the width to the value column.
  f->labelFunctionInfoText->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  f->labelFunctionInfoText->setWordWrap(false);
  g->addWidget(f->labelFunctionInfoText, 1, 0);
  f->labelFunctionInfo = _New<QLabel>(c, "labelFunctionInfo");
  f->labelFunctionInfo->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  g->addWidget(f->labelFunctionInfo, 1, 2);
  pLayout->addWidget(f->timelinePainter);
  f->scrollBarCodeY = _VBar(f->widgetCode, "scrollBarCodeY");
  pLayout->addWidget(f->scrollBarCodeY);
  f->splitter->addWidget(f->widgetCode);
}

// Prompt shown while an offset is being set. IsEscapeKeyOpActive and CancelOperation take its
// visibility as the sign that such an edit is in progress, so it has to be hidden outside that
// mode; nothing in this function hides it.
void _SetupSetOffsetLabel(GRAPH_WINDOW_FORM* f) {
  QLabel* p = _New<QLabel>(f->centralwidget, "labelSetOffset");
  p->setMinimumSize(10, 0);
  QFont Font = p->font();
  Font.setPointSize(9);
  p->setFont(Font);
  // A tint that sets the prompt apart from the panes and the scroll bar around it.
  const QColor Cream(255, 248, 226);
  QPalette Pal;
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    Pal.setColor(g, QPalette::Base, Qt::white);
    Pal.setColor(g, QPalette::Window, Cream);
  }
  // When disabled, base and window colour are both cream, by the same pattern as in the legend
  // titles.
  Pal.setColor(QPalette::Disabled, QPalette::Base, Cream);
  Pal.setColor(QPalette::Disabled, QPalette::Window, Cream);
  p->setPalette(Pal);
  p->setAutoFillBackground(true);
  p->setAlignment(Qt::AlignCenter);
  p->setMargin(7);
  f->labelSetOffset = p;
}

void _SetupToolBar(GRAPH_WINDOW_FORM* f, QMainWindow* w) {
  QToolBar* p = _New<QToolBar>(w, "toolBar");
  // 16777215 is Qt's largest widget size and means no limit on the width; the height is capped at
  // 24 pixels.
  p->setMaximumSize(16777215, 24);
  p->setAutoFillBackground(false);
  SetToolBarLook(p, TOOLBAR_LOOK_SPACED);
  // The bar stays where it is put: it can be neither dragged to another edge nor pulled off as a
  // window of its own.
  p->setMovable(false);
  p->setFloatable(false);
  p->setIconSize(QSize(16, 16));
  w->addToolBar(Qt::TopToolBarArea, p);
  f->toolBar = p;
}

} // namespace

// Fills the form's pointers and must run before anything else uses them. The order matters: the
// actions and widgets come first, then the texts, which dereference nearly all of them, and the
// connection of slots by name at the end.
void CTimelineWindow::_SetupUi(GRAPH_WINDOW_FORM* f, QMainWindow* w) {
  // A name given by the caller is kept.
  if (w->objectName().isEmpty()) w->setObjectName(QLatin1String(CONTEXT));
  w->resize(766, 561);
  // The context menu is made of the actions added to the window with addAction. Being the parent
  // of an action does not put it there.
  w->setContextMenuPolicy(Qt::ActionsContextMenu);
  // The flag is added to the present options, so the defaults of QMainWindow stay in force.
  w->setDockOptions(w->dockOptions() | QMainWindow::AllowNestedDocks);
  _SetupActions(f, w);
  f->centralwidget = _New<QWidget>(w, "centralwidget");
  f->verticalLayout = new QVBoxLayout(f->centralwidget);
  f->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  _Margins0(f->verticalLayout, 0);
  _SetupToolbarFrame(f);
  f->verticalLayout->addWidget(f->frameToolbar);
  f->splitter = _New<QSplitter>(f->centralwidget, "splitter");
  SetSplitterHandleColor(f->splitter, QColor(100, 100, 100));
  f->splitter->setLineWidth(0);
  f->splitter->setOrientation(Qt::Vertical);
  f->splitter->setHandleWidth(1);
  // Keeps a pane from being dragged to nothing with the handle; hiding a pane is a separate
  // matter, done with its visibility.
  f->splitter->setChildrenCollapsible(false);
  _SetupDataPane(f);
  _SetupPowerPane(f);
  _SetupCodePane(f);
  // The vertical layout stacks the tool-bar row, the splitter, the offset prompt and the
  // horizontal scroll bar. The last two come after the splitter so that they sit under the panes.
  f->verticalLayout->addWidget(f->splitter);
  _SetupSetOffsetLabel(f);
  f->verticalLayout->addWidget(f->labelSetOffset);
  // One horizontal bar in the central widget serves the whole window, whereas each pane has a
  // vertical bar of its own.
  f->scrollBarX = new CLongRangeScrollBar(Qt::Horizontal, f->centralwidget);
  f->scrollBarX->setObjectName(QStringLiteral("scrollBarX"));
  f->verticalLayout->addWidget(f->scrollBarX);
  w->setCentralWidget(f->centralwidget);
  _SetupToolBar(f, w);
  // Has to follow the set-up of all parts, the tool bar included, because it writes to them
  // without testing for null.
  _RetranslateUi(f, w);
  // Connects slots named on_, object name, underscore and signal to the children with those names.
  // It must come last, since objects created or named afterwards are not found.
  QMetaObject::connectSlotsByName(w);
}

// Sets the texts in the current language and can be called again after a change of language: it
// creates no widgets, and the drop-downs are emptied before they are refilled.
void CTimelineWindow::_RetranslateUi(GRAPH_WINDOW_FORM* f, QMainWindow* w) {
  w->setWindowTitle(_Tr("GraphWindow"));
  for (const ACTION_ROW& r : _aActions) {
    QAction* p = f->apAction[r.Id];
    p->setText(_Tr(r.sText));
    // Without a tool tip of its own an action shows one that Qt derives from its text, so an empty
    // entry is skipped.
    if (*r.sToolTip) p->setToolTip(_Tr(r.sToolTip));
    if (*r.sShortcut) p->setShortcut(QKeySequence(_Tr(r.sShortcut)));
  }
  // Labels and buttons share one table; the type is sorted out in the loop. Texts such as 10.5 mA
  // and 100 Insts are just initial contents.
  const struct {
    QWidget* pWidget;
    const char* sText;
  } aTexts[] = {
      {f->buttonShowData, "Data"},
      {f->buttonShowPower, "Power"},
      {f->buttonShowCode, "Code"},
      {f->buttonZoomOut, "..."},
      {f->buttonZoomIn, "..."},
      {f->labelDataTitle, "Data"},
      {f->labelDataSamplingFreq, "Sampl. Freq"},
      {f->labelDrawPointsData, "Draw Points"},
      {f->checkBoxDrawPointsData, ""},
      {f->labelShowNamesAtCursor, "Names at Cursor"},
      {f->checkBoxShowNamesAtCursor, ""},
      {f->labelPowerTitle, "Power"},
      {f->labelAveragePower, "10 ms Average"},
      {f->labelAveragePowerValue, "10.5 mA"},
      {f->labePowerSamplingFreq, "Sampl. Freq"},
      {f->labelDrawPointsPower, "Draw Points"},
      {f->checkBoxDrawPointsPower, ""},
      {f->labelCodeTitle, "Code"},
      {f->labeTimeStamps, "Timestamps"},
      {f->labelFunctionInfoText, "Function Info"},
      {f->labelFunctionInfo, "100 Insts"},
      {f->labelSetOffset, "Set offset to code and press enter. Press Esc to cancel."},
  };
  for (const auto& t : aTexts) {
    const QString Text = *t.sText ? _Tr(t.sText) : QString();
    // QLabel and QAbstractButton have no common setText, hence the casts. Tool buttons and check
    // boxes take the second branch, and a widget of another class would be passed over silently.
    if (auto* pLabel = qobject_cast<QLabel*>(t.pWidget))
      pLabel->setText(Text);
    else if (auto* pButton = qobject_cast<QAbstractButton*>(t.pWidget))
      pButton->setText(Text);
  }
  // Set after the texts on purpose: setText on a button replaces its shortcut with the one marked
  // by an ampersand in the text, or clears it when there is none.
  f->buttonZoomOut->setShortcut(QKeySequence(_Tr("-")));
  f->buttonZoomIn->setShortcut(QKeySequence(_Tr("+")));
  for (const COMBO_ITEMS& c : _aInitialItems) {
    QComboBox* p = f->*c.pField;
    // Emptying the box first avoids double entries on a second call. The selection is lost with
    // it, and the first item added to the empty box becomes the current one.
    p->clear();
    // Four of the five boxes have one item, so their two remaining null entries are skipped.
    for (const char* s : c.asItems)
      if (s) p->addItem(_Tr(s));
  }
  f->toolBar->setWindowTitle(_Tr("toolBar"));
}

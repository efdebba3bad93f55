// The dock of a debug window: its title styles, size, keys, closing and screen, and the
// placement helpers.
#include "gui/framework/CDockWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionDockWidget>
#include <QStylePainter>
#include <QTabBar>
#include <algorithm>

#include "gui/framework/CUserFile.h"

#include "gui/framework/CWindow.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// clang-format off
const char _sNormalStyle[] =
    "QDockWidget {titlebar-close-icon: url(:/Resources/Icons/titlebar-close-icon.png)}"
    "QDockWidget::close-button {background: transparent}"
    "QDockWidget::close-button {icon-size:10px; padding:0px; min-height:16px}"
    "QDockWidget::close-button {subcontrol-position:right}"
    "QDockWidget::float-button {padding: 0px; icon-size:0px}"
    "QDockWidget::float-button {subcontrol-position:right}"
    "QDockWidget::title {text-align: left}"
    "QDockWidget::title {padding-left: 3px}"
    "QDockWidget::title {padding-bottom: 1px}"
    "QDockWidget::title {padding-top: 1px}"
    "QDockWidget::title {border-top: 1px solid palette(midlight)}"
    "QDockWidget::title {border-bottom: 1px solid palette(dark)}";

const char _sFocusedStyle[] =
    "QDockWidget {titlebar-close-icon: url(:/Resources/Icons/titlebar-close-icon-white.png)}"
    "QDockWidget::close-button {background: transparent}"
    "QDockWidget::close-button {icon-size:10px; padding:0px; min-height:16px}"
    "QDockWidget::close-button {subcontrol-position:right}"
    "QDockWidget::float-button {padding:0px; icon-size:0px}"
    "QDockWidget::float-button {subcontrol-position:right}"
    "QDockWidget::title {text-align: left}"
    "QDockWidget::title {padding-left: 3px}"
    "QDockWidget::title {padding-bottom: 1px}"
    "QDockWidget::title {padding-top: 1px}"
    "QDockWidget::title {border-top: 1px solid transparent}"
    "QDockWidget::title {border-bottom: 1px solid transparent}"
    "QDockWidget::title {background: palette(highlight)}"
    "QDockWidget {font-weight:bold; color: palette(highlighted-text)}";
// clang-format on

const int _MIN_ON_SCREEN = 30;    // pixels of a floating dock that must stay on the screen
const int _DEFAULT_SIZE = 300;    // width and height asked for without a stored size
const int _TITLE_MIN_HEIGHT = 38; // minimum height of a dock
qint64 _LastShownOrder = 0;       // the shown order of the last show of any dock

// The command the close button runs.
enum : int { ACTION_ID_WINDOW_CLOSE = ACTION_ID("Window.Close") };

} // namespace

CDockWindow::CDockWindow(QWidget* pParent, Qt::WindowFlags Flags) : QDockWidget(pParent, Flags) {
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  setFocusPolicy(Qt::StrongFocus);
  // The title's style sheet comes with the first show: while a dock is hidden, the widgets
  // built into it are spared the style sheet's work.
  if (auto* pApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(pApp, &QGuiApplication::screenAdded, this, &CDockWindow::OnScreenCountChanged);
    connect(pApp, &QGuiApplication::screenRemoved, this, &CDockWindow::OnScreenCountChanged);
  }
}

void CDockWindow::SetFocusStyle(bool HasFocus) {
  _HasFocusStyle = HasFocus;
  const char* sStyle = HasFocus ? _sFocusedStyle : _sNormalStyle;
  // Setting a style sheet re-polishes the dock and every widget in it, even the same sheet.
  if (styleSheet() == QLatin1String(sStyle)) return;
  setStyleSheet(sStyle);
}

const char* CDockWindow::GetNormalStyleSheet() {
  return _sNormalStyle;
}

const char* CDockWindow::GetFocusedStyleSheet() {
  return _sFocusedStyle;
}

QSize CDockWindow::sizeHint() const {
  QDockWidget* pSelf = const_cast<CDockWindow*>(this);
  QSize Size(GetDockWindowSetting(pSelf, USER_SETTING_W),
             GetDockWindowSetting(pSelf, USER_SETTING_H));
  if (Size.width() < 1 || Size.height() < 1) return QSize(_DEFAULT_SIZE, _DEFAULT_SIZE);
  // Sizes come from the user file: never ask for more than a screen offers.
  if (QScreen* pScreen = QGuiApplication::primaryScreen())
    Size = Size.boundedTo(pScreen->availableGeometry().size());
  return Size;
}

void CDockWindow::keyPressEvent(QKeyEvent* pEvent) {
  CWindow* pWindow = qobject_cast<CWindow*>(widget());
  if (pWindow == nullptr) return;
  const QString Text = KeyEventToText(pEvent->key(), pEvent->modifiers());
  if (Text.isEmpty()) return;
  const QKeySequence Key(Text);
  for (QAction* pAction : pWindow->actions()) {
    if (!pAction->shortcut().isEmpty() && pAction->shortcut() == Key) pAction->trigger();
  }
}

void CDockWindow::closeEvent(QCloseEvent* pEvent) {
  pEvent->ignore();
  CWindow* pWindow = qobject_cast<CWindow*>(widget());
  ACTION_Execute(ACTION_ID_WINDOW_CLOSE, pWindow != nullptr ? pWindow->GetName() : windowTitle());
}

void CDockWindow::showEvent(QShowEvent* pEvent) {
  _ShownOrder = ++_LastShownOrder;
  SetFocusStyle(false);
  setMinimumSize(GetDockTitleMinSize(this));
  QDockWidget::showEvent(pEvent);
  if (isFloating()) KeepWidgetOnScreen(this);
}

// A docked dock paints its title itself, with the hosted window's title text.
void CDockWindow::paintEvent(QPaintEvent* pEvent) {
  if (isFloating() || widget() == nullptr) {
    QDockWidget::paintEvent(pEvent);
    return;
  }
  QStyleOptionDockWidget Option;
  initStyleOption(&Option);
  // Only the title bar is drawn here: a repaint of the content below it (a child that is not
  // opaque) leaves it alone.
  if (!pEvent->region().intersects(Option.rect)) return;
  Option.title = GetTitleText();
  QStylePainter Painter(this);
  Painter.drawControl(QStyle::CE_DockWidgetTitle, Option);
}

// The title keeps "&&" for the tab, which shows one "&"; the title bar draws text as it stands.
QString CDockWindow::GetTitleText() {
  if (CWindow* pWindow = qobject_cast<CWindow*>(widget())) {
    const QString Title = pWindow->GetWindowTitle();
    if (!Title.isEmpty()) return Title;
  }
  return windowTitle().replace(QLatin1String("&&"), QLatin1String("&"));
}

void CDockWindow::OnScreenCountChanged() {
  if (isFloating()) KeepWidgetOnScreen(this);
}

//
// Screens
//

QPoint KeepRectOnScreens(const QRect& Frame, const QList<QRect>& Areas, const QRect& Primary) {
  for (const QRect& Area : Areas) {
    const QRect Shown = Frame.intersected(Area);
    if (Shown.width() >= _MIN_ON_SCREEN && Shown.height() >= _MIN_ON_SCREEN) return Frame.topLeft();
  }
  return Primary.center() - QPoint(Frame.width() / 2, Frame.height() / 2);
}

// A dock on a second screen stays there: only a frame that no screen shows is moved.
void KeepWidgetOnScreen(QWidget* pWidget) {
  QScreen* pPrimary = QGuiApplication::primaryScreen();
  if (pWidget == nullptr || pPrimary == nullptr) return;
  QList<QRect> Areas;
  for (QScreen* pScreen : QGuiApplication::screens())
    Areas << pScreen->availableGeometry();
  const QRect Frame = pWidget->frameGeometry();
  const QPoint To = KeepRectOnScreens(Frame, Areas, pPrimary->availableGeometry());
  if (To != Frame.topLeft()) pWidget->move(To);
}

//
// Placement
//

namespace {

// The edge of the dock's frame on one axis; of the shown tab sibling when the dock stands at a
// negative position (its tab page is hidden), 0 without one.
int _DockEdge(QDockWidget* pDock, bool Vertical) {
  const int Own = Vertical ? pDock->y() : pDock->x();
  if (Own >= 0) return Vertical ? pDock->frameGeometry().top() : pDock->frameGeometry().left();
  QDockWidget* pSibling = GetVisibleTabSibling(pDock);
  if (pSibling == nullptr) return 0;
  return Vertical ? pSibling->frameGeometry().top() : pSibling->frameGeometry().left();
}

QList<int> _EdgePositions(int Area, QMainWindow* pMain, bool Vertical) {
  QList<int> Edges;
  for (CDockWindow* pDock : GetDocksInArea(Area, pMain)) {
    const int Edge = _DockEdge(pDock, Vertical);
    if (!Edges.contains(Edge)) Edges << Edge;
  }
  std::sort(Edges.begin(), Edges.end());
  return Edges;
}

} // namespace

QMainWindow* GetDockMainWindow(QWidget* pDock) {
  if (pDock != nullptr) {
    if (auto* pMain = qobject_cast<QMainWindow*>(pDock->parentWidget())) return pMain;
  }
  return qobject_cast<QMainWindow*>(GetMainWindowWidget());
}

int GetDockArea(QDockWidget* pDock) {
  if (pDock->isFloating()) return DOCK_AREA_FLOATING;
  QMainWindow* pMain = GetDockMainWindow(pDock);
  return pMain != nullptr ? (int)pMain->dockWidgetArea(pDock) : 0;
}

QList<QDockWidget*> GetTabifiedDocks(QDockWidget* pDock) {
  QMainWindow* pMain = GetDockMainWindow(pDock);
  return pMain != nullptr ? pMain->tabifiedDockWidgets(pDock) : QList<QDockWidget*>();
}

QDockWidget* GetVisibleTabSibling(QDockWidget* pDock) {
  for (QDockWidget* pSibling : GetTabifiedDocks(pDock))
    if (pSibling->x() >= 0) return pSibling;
  return nullptr;
}

QList<CDockWindow*> GetDocksInArea(int Area, QMainWindow* pMain) {
  if (pMain == nullptr) pMain = qobject_cast<QMainWindow*>(GetMainWindowWidget());
  QList<CDockWindow*> Docks;
  if (pMain == nullptr) return Docks;
  for (CDockWindow* pDock : pMain->findChildren<CDockWindow*>())
    if (GetDockArea(pDock) == Area && !pDock->isHidden()) Docks << pDock;
  return Docks;
}

QList<int> GetDockColumnPositions(int Area, QMainWindow* pMain) {
  return _EdgePositions(Area, pMain, false);
}

QList<int> GetDockRowPositions(int Area, QMainWindow* pMain) {
  return _EdgePositions(Area, pMain, true);
}

int GetDockColumnIndex(int Area, int x, QMainWindow* pMain) {
  return (int)GetDockColumnPositions(Area, pMain).indexOf(x);
}

int GetDockRowIndex(int Area, int y, QMainWindow* pMain) {
  return (int)GetDockRowPositions(Area, pMain).indexOf(y);
}

// Qt's main-window layout keeps the address of each tabbed dock in its tab's data.
int GetDockTabIndex(QWidget* pDock) {
  if (pDock == nullptr || pDock->parentWidget() == nullptr) return -1;
  const qulonglong Address = (qulonglong)(quintptr)pDock;
  for (QTabBar* pBar : pDock->parentWidget()->findChildren<QTabBar*>()) {
    for (int i = 0; i < pBar->count(); ++i)
      if (pBar->tabData(i).toULongLong() == Address) return i;
  }
  return -1;
}

int GetFloatingDockX(QWidget* pDock) {
  auto* p = qobject_cast<QDockWidget*>(pDock);
  if (p != nullptr) return _DockEdge(p, false);
  return pDock->frameGeometry().left();
}

int GetFloatingDockY(QWidget* pDock) {
  auto* p = qobject_cast<QDockWidget*>(pDock);
  if (p != nullptr) return _DockEdge(p, true);
  return pDock->frameGeometry().top();
}

int GetDockWindowSetting(QDockWidget* pDock, int Id) {
  CWindow* pWindow = pDock != nullptr ? qobject_cast<CWindow*>(pDock->widget()) : nullptr;
  return pWindow != nullptr ? pWindow->GetUserSettingValue(Id, true) : 0;
}

QSize GetDockTitleMinSize(QWidget* pDock) {
  QFont Bold = pDock->font();
  Bold.setBold(true);
  const int Width =
      QFontMetrics(Bold).horizontalAdvance(pDock->windowTitle() + QLatin1String("----"));
  return QSize(Width, _TITLE_MIN_HEIGHT);
}

bool IsDockSeparatorDrawn(QWidget* pWidget) {
  QImage Image(3, 3, QImage::Format_ARGB32);
  Image.fill(Qt::magenta);
  QStyleOption Option;
  Option.initFrom(pWidget);
  Option.rect = QRect(0, 0, 3, 3);
  {
    QPainter Painter(&Image);
    pWidget->style()->drawPrimitive(QStyle::PE_IndicatorDockWidgetResizeHandle, &Option, &Painter,
                                    pWidget);
  }
  const QRgb Centre = Image.pixel(1, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      if (Image.pixel(x, y) != Centre) return true;
  return false;
}

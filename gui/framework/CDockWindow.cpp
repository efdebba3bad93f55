// The dock of a debug window: its title styles.
#include "gui/framework/CDockWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "gui/framework/CWindow.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"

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

const int _MIN_ON_SCREEN = 30; // pixels of a floating dock that must stay on the screen

// The command the close button runs.
enum : int { ACTION_ID_WINDOW_CLOSE = 107 };

} // namespace

CDockWindow::CDockWindow(QWidget* pParent, Qt::WindowFlags Flags) : QDockWidget(pParent, Flags) {
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  setFocusPolicy(Qt::StrongFocus);
  setStyleSheet(_sNormalStyle);
  if (auto* pApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(pApp, &QGuiApplication::screenAdded, this, &CDockWindow::OnScreenCountChanged);
    connect(pApp, &QGuiApplication::screenRemoved, this, &CDockWindow::OnScreenCountChanged);
  }
}

void CDockWindow::SetFocusStyle(bool HasFocus) {
  _HasFocusStyle = HasFocus;
  setStyleSheet(HasFocus ? _sFocusedStyle : _sNormalStyle);
}

const char* CDockWindow::GetNormalStyleSheet() {
  return _sNormalStyle;
}

const char* CDockWindow::GetFocusedStyleSheet() {
  return _sFocusedStyle;
}

QSize CDockWindow::sizeHint() const {
  return QSize(300, 300);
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
  SetFocusStyle(false);
  QDockWidget::showEvent(pEvent);
  if (isFloating()) KeepWidgetOnScreen(this);
}

void CDockWindow::OnScreenCountChanged() {
  if (isFloating()) KeepWidgetOnScreen(this);
}

void KeepWidgetOnScreen(QWidget* pWidget) {
  QScreen* pScreen = QGuiApplication::primaryScreen();
  if (pWidget == nullptr || pScreen == nullptr) return;
  const QRect Area = pScreen->availableGeometry();
  const QRect Frame = pWidget->frameGeometry();
  const QRect Shown = Frame.intersected(Area);
  if (Shown.width() >= _MIN_ON_SCREEN && Shown.height() >= _MIN_ON_SCREEN) return;
  pWidget->move(Area.center() - QPoint(Frame.width() / 2, Frame.height() / 2));
}

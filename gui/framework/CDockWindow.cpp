// The dock of a debug window: its title styles.
#include "gui/framework/CDockWindow.h"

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

} // namespace

CDockWindow::CDockWindow(QWidget* pParent, Qt::WindowFlags Flags) : QDockWidget(pParent, Flags) {
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  setFocusPolicy(Qt::StrongFocus);
  setStyleSheet(_sNormalStyle);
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

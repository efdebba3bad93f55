// The dock of a debug window: its title styles, size, keys, closing and screen, and the
// placement helpers.
#include "gui/framework/CDockWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <qdrawutil.h>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionDockWidget>
#include <QStylePainter>
#include <QTabBar>
#include <algorithm>
#include <memory>

#include "gui/framework/CIconCacheStyle.h"
#include "gui/framework/CUserFile.h"

#include "gui/framework/CWindow.h"
#include "gui/framework/sharedstyle.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// The title bar's look, drawn and measured by the dock's own style, so that the hosted window's
// widgets keep the application's style: a line above and below the title (none in the
// focused look, which fills the bar with the highlight colour and writes the title in bold in
// the highlighted-text colour), the title from the left, and the close button at the right,
// with an icon 10 pixels wide and no float button shown.
const int _TITLE_MARGIN = 2;      // border and padding above and below the title text
const int _TITLE_TEXT_INDENT = 3; // padding left of the title text
const int _BUTTON_BOX = 16;       // the width and least height of a title button's place
const int _CLOSE_ICON_SIZE = 10;  // the close button's icon
const QLatin1String _sCloseButton("qt_dockwidget_closebutton");
const char _sCloseIcon[] = ":/Resources/Icons/titlebar-close-icon.png";
const char _sFocusedCloseIcon[] = ":/Resources/Icons/titlebar-close-icon-white.png";

// The base style unchanged, its title bar icons made once; none for a style without a name.
std::unique_ptr<QStyle> _MakePlain() {
  QStyle* pBase = NewApplicationStyle();
  return pBase != nullptr ? std::make_unique<CIconCacheStyle>(pBase) : nullptr;
}

class CDockTitleStyle : public CIconCacheStyle {
public:
  CDockTitleStyle() : CIconCacheStyle(NewApplicationStyle()), _pPlain(_MakePlain()) {}

  static bool IsFocused(const QWidget* pWidget) {
    const auto* pDock = qobject_cast<const CDockWindow*>(pWidget);
    return pDock != nullptr && pDock->HasFocusStyle();
  }

  int pixelMetric(PixelMetric Metric, const QStyleOption* pOption,
                  const QWidget* pWidget) const override {
    const bool Dock = qobject_cast<const QDockWidget*>(pWidget) != nullptr;
    const bool Button = !Dock && pWidget != nullptr &&
                        qobject_cast<const QDockWidget*>(pWidget->parentWidget()) != nullptr;
    if (Dock && Metric == PM_DockWidgetTitleMargin) return _TITLE_MARGIN;
    if (Button && Metric == PM_DockWidgetTitleBarButtonMargin) return 0;
    if (Button && Metric == PM_SmallIconSize)
      return pWidget->objectName() == _sCloseButton ? _CLOSE_ICON_SIZE : 0;
    return QProxyStyle::pixelMetric(Metric, pOption, pWidget);
  }

  QRect subElementRect(SubElement Element, const QStyleOption* pOption,
                       const QWidget* pWidget) const override {
    if (Element == SE_DockWidgetCloseButton || Element == SE_DockWidgetFloatButton)
      return alignedRect(pOption->direction, Qt::AlignRight, QSize(_BUTTON_BOX, _BUTTON_BOX),
                         pOption->rect);
    return QProxyStyle::subElementRect(Element, pOption, pWidget);
  }

  QIcon standardIcon(StandardPixmap Icon, const QStyleOption* pOption,
                     const QWidget* pWidget) const override {
    if (Icon == SP_TitleBarCloseButton && qobject_cast<const QDockWidget*>(pWidget) != nullptr)
      return IsFocused(pWidget) ? _FocusedClose : _Close;
    return CIconCacheStyle::standardIcon(Icon, pOption, pWidget);
  }

  // A title button of a docked dock shows a one-pixel raised frame under the mouse and a sunken
  // one while pressed, over the bar's own colour; one of a floating dock is always a button.
  void drawPrimitive(PrimitiveElement Element, const QStyleOption* pOption, QPainter* pPainter,
                     const QWidget* pWidget) const override {
    if (Element != PE_PanelButtonTool || qobject_cast<const QDockWidget*>(pWidget) != nullptr ||
        pWidget == nullptr ||
        qobject_cast<const QDockWidget*>(pWidget->parentWidget()) == nullptr) {
      QProxyStyle::drawPrimitive(Element, pOption, pPainter, pWidget);
      return;
    }
    const bool Sunken = pOption->state & (State_Sunken | State_On);
    if (pWidget->parentWidget()->isWindow()) {
      qDrawWinButton(pPainter, pOption->rect.adjusted(1, 1, 0, 0), pOption->palette, Sunken,
                     &pOption->palette.button());
      return;
    }
    if ((pOption->state & (State_Raised | State_Sunken | State_On)) &&
        (pOption->state & (State_Enabled | State_Sunken | State_On)))
      qDrawShadePanel(pPainter, pOption->rect, pOption->palette, Sunken, 1, nullptr);
  }

  void drawControl(ControlElement Element, const QStyleOption* pOption, QPainter* pPainter,
                   const QWidget* pWidget) const override {
    const auto* pTitle = qstyleoption_cast<const QStyleOptionDockWidget*>(pOption);
    if (Element != CE_DockWidgetTitle || pTitle == nullptr || pTitle->verticalTitleBar) {
      QProxyStyle::drawControl(Element, pOption, pPainter, pWidget);
      return;
    }
    const bool Focused = IsFocused(pWidget);
    const QRect Bar = pTitle->rect;
    const QPalette& Palette = pTitle->palette;
    if (Focused) {
      pPainter->fillRect(Bar, Palette.brush(QPalette::Highlight));
    } else {
      pPainter->fillRect(QRect(Bar.left(), Bar.top(), Bar.width(), 1), Palette.midlight());
      pPainter->fillRect(QRect(Bar.left(), Bar.bottom(), Bar.width(), 1), Palette.dark());
    }
    if (pTitle->title.isEmpty()) return;
    // The text's place comes from the base style's own measures, not the title's.
    const QStyle* pPlace = _pPlain != nullptr ? _pPlain.get() : baseStyle();
    const QRect Text = pPlace->subElementRect(SE_DockWidgetTitleBarText, pOption, pWidget)
                           .adjusted(_TITLE_TEXT_INDENT, _TITLE_MARGIN, 0, -_TITLE_MARGIN);
    QPalette TextPalette = Palette;
    const QFont Font = pPainter->font();
    if (Focused) {
      QFont Bold = Font;
      Bold.setBold(true);
      pPainter->setFont(Bold);
      TextPalette.setColor(QPalette::WindowText, Palette.color(QPalette::HighlightedText));
    }
    const QString Shown =
        pPainter->fontMetrics().elidedText(pTitle->title, Qt::ElideRight, Text.width());
    drawItemText(pPainter, Text, Qt::AlignLeft, TextPalette, pTitle->state & State_Enabled, Shown,
                 QPalette::WindowText);
    pPainter->setFont(Font);
  }

private:
  // The base style unchanged, for the title text's place (its measures ask for the title
  // buttons' icons); none for a style without a name.
  std::unique_ptr<QStyle> _pPlain;
  // The close icons, read once: each dock asks for one when made and on every focus change.
  const QIcon _Close{QLatin1String(_sCloseIcon)};
  const QIcon _FocusedClose{QLatin1String(_sFocusedCloseIcon)};
};

// The one title style of all docks.
QStyle* _TitleStyle() {
  return GetSharedStyle<CDockTitleStyle>();
}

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
  _SetTitleStyle();
  if (auto* pApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(pApp, &QGuiApplication::screenAdded, this, &CDockWindow::OnScreenCountChanged);
    connect(pApp, &QGuiApplication::screenRemoved, this, &CDockWindow::OnScreenCountChanged);
  }
}

void CDockWindow::SetFocusStyle(bool HasFocus) {
  if (_HasFocusStyle == HasFocus) return;
  _HasFocusStyle = HasFocus;
  _UpdateCloseIcon();
  update();
}

// The close button's icon follows the look.
void CDockWindow::_UpdateCloseIcon() {
  auto* pClose = findChild<QAbstractButton*>(_sCloseButton, Qt::FindDirectChildrenOnly);
  if (pClose == nullptr) return;
  QStyleOptionDockWidget Option;
  initStyleOption(&Option);
  pClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, &Option, this));
}

// The dock and its title buttons take the title style; the hosted window keeps the
// application's.
void CDockWindow::_SetTitleStyle() {
  setStyle(_TitleStyle());
  for (QAbstractButton* pButton :
       findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
    pButton->setStyle(_TitleStyle());
    if (pButton->objectName() == _sCloseButton) pButton->setMinimumHeight(_BUTTON_BOX);
  }
  _UpdateCloseIcon();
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

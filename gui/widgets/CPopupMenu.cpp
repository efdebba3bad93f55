// Context menus and titled menu separators.
#include "gui/widgets/CPopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QWidgetAction>

#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"

namespace {

// Keeps the state shared by the program's context menus and paints the bar that titles a group of
// menu entries. A run goes through ExecPopupMenu, which loads the check box icon the first time
// and holds the open flag up while the menu is modal; other code may set the same flag itself.
// Actions are found by the start of their text, which is how Copy and Paste get their icons.
bool g_ContextMenuOpen = false; // a context menu runs
bool g_Prepared = false;        // PreparePopupMenu ran
qint64 g_CheckIconKey = 0;      // cache key of the check box icon

// Removes the "&" marks from a copy of the text, so "&Copy" is found by "Copy" and the action
// itself stays unchanged.
QAction* _FindByPrefix(QWidget* pWidget, const QString& Text) {
  for (QAction* pAction : pWidget->actions()) {
    if (pAction->text().remove(QLatin1Char('&')).startsWith(Text)) return pAction;
  }
  return nullptr;
}

} // namespace

//
// CPopupMenu
//

CPopupMenu::CPopupMenu(const QPoint& GlobalPos) : QMenu(QApplication::widgetAt(GlobalPos)) {}

CPopupMenu::CPopupMenu(QWidget* pParent) : QMenu(pParent) {}

void CPopupMenu::mousePressEvent(QMouseEvent* pEvent) {
  QMenu::mousePressEvent(pEvent);
}

//
// CMenuSeparator
//

CMenuSeparator::CMenuSeparator(QWidget* pParent, Qt::WindowFlags Flags) : QWidget(pParent, Flags) {
  setLayout(new QBoxLayout(QBoxLayout::LeftToRight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(GetAppFontLineHeight(FONT_APP) + 4);
}

void CMenuSeparator::SetTitle(const QString& Title) {
  _Title = Title;
  update();
}

// The action takes ownership of this separator through setDefaultWidget, so the separator goes
// when the action is deleted.
QWidgetAction* CMenuSeparator::CreateWidgetAction(QObject* pParent) {
  auto* pAction = new QWidgetAction(pParent);
  pAction->setDefaultWidget(this);
  return pAction;
}

void CMenuSeparator::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  const QRect R = rect().adjusted(1, 1, -1, -1);
  QFont Font = Painter.font();
  Font.setBold(true);
  Painter.setFont(Font);
  const QColor Mid = palette().color(QPalette::Mid);
  Painter.setBrush(Mid);
  Painter.setPen(Mid);
  Painter.drawRoundedRect(R, 4, 4, Qt::AbsoluteSize);
  Painter.setPen(palette().color(QPalette::Light));
  const QRect TextRect(QPoint(R.left() + 10, R.top()), QPoint(R.right(), R.bottom()));
  Painter.drawText(TextRect, Qt::AlignLeft | Qt::AlignVCenter, _Title);
}

//
// Free functions
//

bool IsContextMenuOpen() {
  return g_ContextMenuOpen;
}

void SetContextMenuOpen(bool Open) {
  g_ContextMenuOpen = Open;
}

void ExecPopupMenu(QMenu* pMenu, const QPoint& GlobalPos) {
  if (pMenu == nullptr) return;
  PreparePopupMenu();
  // exec blocks until the menu closes, so IsContextMenuOpen is true for code that runs meanwhile.
  g_ContextMenuOpen = true;
  pMenu->exec(GlobalPos, nullptr);
  g_ContextMenuOpen = false;
}

QAction* FindActionByTextPrefix(QWidget* pWidget, const QString& Text) {
  return pWidget ? _FindByPrefix(pWidget, Text) : nullptr;
}

void SetCopyPasteActionIcons(QWidget* pWidget) {
  if (pWidget == nullptr) return;
  if (QAction* pCopy = _FindByPrefix(pWidget, QStringLiteral("Copy"))) {
    pCopy->setIcon(GetIcon(QStringLiteral("document-copy.png")));
  }
  if (QAction* pPaste = _FindByPrefix(pWidget, QStringLiteral("Paste"))) {
    pPaste->setIcon(GetIcon(QStringLiteral("clipboard-paste-document-text.png")));
  }
}

void AddActionsToMenu(QWidget* pWidget, const QList<QAction*>& Actions) {
  if (pWidget == nullptr) return;
  for (QAction* pAction : Actions)
    pWidget->addAction(pAction);
  // Runs after the loop because it searches the widget's own action list.
  SetCopyPasteActionIcons(pWidget);
}

void PreparePopupMenu() {
  if (g_Prepared) return;
  g_Prepared = true;
  // The static icon lives until the program ends, so the key taken from it stays valid.
  static const QIcon CheckIcon = GetIcon(QStringLiteral("checkbox-hollow.png"));
  g_CheckIconKey = CheckIcon.cacheKey();
}

qint64 GetPopupMenuCheckIconKey() {
  return g_CheckIconKey;
}

// Context menus: the popup menu class, the run of a menu with the program-wide
// context-menu-open flag set, Copy and Paste icons, and the titled separator that divides a
// menu into labelled groups.
#pragma once

#include <QList>
#include <QMenu>
#include <QString>
#include <QWidget>

class QAction;
class QWidgetAction;

class CPopupMenu : public QMenu {
  Q_OBJECT
public:
  // A menu whose parent is the widget under the global point, or none.
  explicit CPopupMenu(const QPoint& GlobalPos);
  explicit CPopupMenu(QWidget* pParent = nullptr);

protected:
  void mousePressEvent(QMouseEvent* pEvent) override;
};

// A titled separator: a rounded bar in the palette's Mid colour with the title in Light.
class CMenuSeparator : public QWidget {
  Q_OBJECT
public:
  explicit CMenuSeparator(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());

  void SetTitle(const QString& Title);
  QString GetTitle() const { return _Title; }
  // A widget action owned by pParent with this separator as its default widget.
  QWidgetAction* CreateWidgetAction(QObject* pParent);

protected:
  void paintEvent(QPaintEvent* pEvent) override;

private:
  QString _Title; // drawn in the separator
};

// True while ExecPopupMenu (or a window running its own context menu) shows a menu.
bool IsContextMenuOpen();
void SetContextMenuOpen(bool Open);

// Prepares, then runs the menu modally at the global point with the context-menu-open flag set.
void ExecPopupMenu(QMenu* pMenu, const QPoint& GlobalPos);
// The first action of the widget whose text without "&" starts with Text (case-sensitive).
QAction* FindActionByTextPrefix(QWidget* pWidget, const QString& Text);
// Icons for the first Copy and Paste actions of the widget; missing ones are skipped.
void SetCopyPasteActionIcons(QWidget* pWidget);
// Adds the actions in order, then SetCopyPasteActionIcons.
void AddActionsToMenu(QWidget* pWidget, const QList<QAction*>& Actions);
// Called before any context menu is shown; loads the check box icon on its first call.
void PreparePopupMenu();
// The cache key of the icon PreparePopupMenu loaded; 0 before its first call.
qint64 GetPopupMenuCheckIconKey();

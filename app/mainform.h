// The main window's form: its 270 actions, its menus, tool bars, status bar and dock windows,
// built from the tables in mainform.cpp (an action, a menu, a menu or tool-bar entry and a dock
// are each one row there), and the two split-button panels of the Debug tool bar.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "core/types.h"

class CDockWindow;
class QAction;
class QGridLayout;
class QHBoxLayout;
class QMainWindow;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QToolButton;
class QWidget;

// What the form sets on an action besides its name, caption, icon and icon text.
enum MAINFORM_ACTION_FLAGS : U32 {
  MAINFORM_OFF = 0x01,          // disabled at start
  MAINFORM_NO_MENU_ICON = 0x02, // the icon is not shown in menus
  MAINFORM_CHECKABLE = 0x04,    // checkable
  MAINFORM_HIDDEN = 0x08,       // invisible
  MAINFORM_APP_KEY = 0x10,      // shortcut context Qt::ApplicationShortcut
  MAINFORM_CHILDREN_KEY = 0x20, // shortcut context Qt::WidgetWithChildrenShortcut
  MAINFORM_NO_COMMAND = 0x40,   // runs no command of its own (opens a dialog or a folder)
};

// One action of the form, in the form's order.
struct MAINFORM_ACTION {
  const char* sName;     // object name; binds it to its command table entry and its slot
  const char* sText;     // caption
  const char* sIcon;     // picture under ":/Resources/Icons/"; "" none
  const char* sIconText; // icon text; null: Qt derives it from the caption
  U32 Flags;             // MAINFORM_ACTION_FLAGS
};
extern const MAINFORM_ACTION MAINFORM_aActions[];
extern const int MAINFORM_NUM_ACTIONS;

// Where a form dock is added.
enum MAINFORM_AREA : int { MAINFORM_LEFT, MAINFORM_RIGHT, MAINFORM_BOTTOM };

// One dock window of the form, in the form's order.
struct MAINFORM_DOCK {
  const char* sName;   // object name
  const char* sTitle;  // title until a window takes the dock
  MAINFORM_AREA Area;  // area it is added to
  const char* sWidget; // object name of its empty contents widget
};
extern const MAINFORM_DOCK MAINFORM_aDocks[];
extern const int MAINFORM_NUM_DOCKS;

// Gives the tool bars, tab bars, status bars and tab widgets inside the main window (its
// windows and the dialogs it owns) the main window's rule of their class, before their own
// style sheet, when they are polished and whenever their sheet is set anew.
class CMainFormStyle : public QObject {
public:
  explicit CMainFormStyle(QMainWindow* pMain);
  // The main window's rule for the widget's class, nullptr for a class it has none for.
  static const char* GetRule(const QWidget* pWidget);

protected:
  bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
  bool _IsInside(const QWidget* pWidget) const;
  bool _TabsStyledAbove(const QWidget* pWidget) const;

  QMainWindow* _pMain; // the window whose widgets take the rules
};

class Ui_MainWindow {
public:
  QWidget* centralwidget = nullptr; // replaced by the source window
  QGridLayout* gridLayout = nullptr;
  QMenuBar* menubar = nullptr;
  // The 15 menus, in the form's order.
  QMenu* menuFile = nullptr;
  QMenu* menuFileNew = nullptr;
  QMenu* menuFileRecentProjects = nullptr; // filled by the main window
  QMenu* menuFileRecentPrograms = nullptr; // filled by the main window
  QMenu* menuExport = nullptr;
  QMenu* menuOpenFolder = nullptr;
  QMenu* menuView = nullptr;
  QMenu* menuViewToolbars = nullptr;
  QMenu* menu_Help = nullptr;
  QMenu* menu_Debug = nullptr;
  QMenu* menuReset = nullptr; // disabled until a session runs
  QMenu* menuConnect = nullptr;
  QMenu* menuTools = nullptr;
  QMenu* menuWindow = nullptr; // rebuilt by the main window before it shows
  QMenu* menuFind = nullptr;
  QStatusBar* statusbar = nullptr; // replaced by the shared status bar
  QToolBar* toolBarFile = nullptr;
  QToolBar* toolBarView = nullptr;
  QToolBar* toolBarDebug = nullptr;
  QToolBar* toolBarBreakpoints = nullptr;

  // Builds the form on the window (its object name "MainWindow" when it has none), ending with
  // retranslateUi.
  void setupUi(QMainWindow* pMain);
  // Every text of the form: the window's, the actions', the menus', the tool bars', the docks'.
  void retranslateUi(QMainWindow* pMain);

  // The form's action, menu and dock of an object name; null when the form has none.
  QAction* Action(const QString& Name) const { return _Actions.value(Name); }
  QMenu* Menu(const QString& Name) const { return _Menus.value(Name); }
  CDockWindow* Dock(const QString& Name) const { return _Docks.value(Name); }
  // Every action of the form, in the order of its table.
  const QList<QAction*>& GetActions() const { return _aActions; }
  // The docks in the order of their table, and each one's contents widget of the form.
  const QList<CDockWindow*>& GetDocks() const { return _aDocks; }
  const QList<QWidget*>& GetDockContents() const { return _aDockContents; }

private:
  void _SetWindowProperties(QMainWindow* pMain);
  void _CreateActions(QMainWindow* pMain);
  void _CreateMenus(QMainWindow* pMain);
  QToolBar* _AddToolBar(QMainWindow* pMain, const char* sName);
  void _AddEntries(QMainWindow* pMain);
  void _AddDocks(QMainWindow* pMain);

  QHash<QString, QAction*> _Actions; // by object name
  QHash<QString, QMenu*> _Menus;     // by object name
  QHash<QString, CDockWindow*> _Docks;
  QList<QAction*> _aActions;
  QList<CDockWindow*> _aDocks;
  QList<QWidget*> _aDockContents;
};

// A split button of the Debug tool bar: the main button runs the command in the mode chosen
// last, the narrow one beside it drops down the menu of modes.
class Ui_SplitPanel {
public:
  QHBoxLayout* horizontalLayout = nullptr;
  QToolButton* pButton = nullptr;     // buttonReset, buttonConnect
  QToolButton* pButtonMenu = nullptr; // buttonResetMenu, buttonConnectMenu
  // IsConnect chooses the connect panel's names, icons and margins; ends with retranslateUi.
  void setupUi(QWidget* pPanel, bool IsConnect);
  // The panel's title and the main button's empty text.
  void retranslateUi(QWidget* pPanel);

private:
  bool _IsConnect = false;
};

// The main window's form: its menus, tool bars, status bar and dock windows, built from the
// tables in mainform.cpp (menu entries, tool-bar entries and docks are rows there; a later
// menu or dock is a new row), and the two split-button panels of the Debug tool bar.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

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

class Ui_MainWindow {
public:
  QWidget* centralwidget = nullptr; // replaced by the source window
  QGridLayout* gridLayout = nullptr;
  QMenuBar* menubar = nullptr;
  QStatusBar* statusbar = nullptr; // replaced by the shared status bar
  QToolBar* toolBarFile = nullptr;
  QToolBar* toolBarView = nullptr;
  QToolBar* toolBarDebug = nullptr;
  QToolBar* toolBarBreakpoints = nullptr;
  QMenu* menuFile = nullptr;
  QMenu* menu_Debug = nullptr;
  QMenu* menuReset = nullptr;
  QMenu* menuConnect = nullptr;
  QMenu* menuWindow = nullptr;

  // Builds the form on the window (its object name "MainWindow" when it has none).
  void setupUi(QMainWindow* pMain);

  // The form's action, menu and dock of an object name; null when the form has none.
  QAction* Action(const QString& Name) const { return _Actions.value(Name); }
  QMenu* Menu(const QString& Name) const { return _Menus.value(Name); }
  CDockWindow* Dock(const QString& Name) const { return _Docks.value(Name); }
  // Every action of the form, in the order the tables first name them.
  const QList<QAction*>& GetActions() const { return _aActions; }

private:
  QAction* _GetAction(QMainWindow* pMain, const char* sName, const char* sText);
  QMenu* _GetMenu(QMainWindow* pMain, const char* sName);
  QToolBar* _AddToolBar(QMainWindow* pMain, const char* sName, const char* sTitle);
  void _AddEntries(QMainWindow* pMain);
  void _AddDocks(QMainWindow* pMain);

  QHash<QString, QAction*> _Actions; // by object name
  QHash<QString, QMenu*> _Menus;     // by object name
  QHash<QString, CDockWindow*> _Docks;
  QList<QAction*> _aActions;
};

// A split button of the Debug tool bar: the main button runs the command in the mode chosen
// last, the narrow one beside it drops down the menu of modes.
class Ui_SplitPanel {
public:
  QHBoxLayout* horizontalLayout = nullptr;
  QToolButton* pButton = nullptr;     // buttonReset, buttonConnect
  QToolButton* pButtonMenu = nullptr; // buttonResetMenu, buttonConnectMenu
  // IsConnect chooses the connect panel's names, icons and margins.
  void setupUi(QWidget* pPanel, bool IsConnect);
};

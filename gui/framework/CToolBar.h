// CToolBar: a tool bar of the main window. Its close button runs the Toolbar.Close command
// (whose handler hides it), and its place is kept in the per-user file as an "OpenToolbar"
// line: OpenToolbar="Debug", Floating=0, x=1, y=0. A docked bar stores its column and row (the
// indexes of its left edge among the bars of its row, and of its top edge among the rows of
// the visible bars), a floating one its position. Text from the first "//" (or "#") of a line
// is a comment.
#pragma once

#include <QList>
#include <QToolBar>

class QMainWindow;

// The form's look, drawn without the style-sheet engine: a tool bar filled with the window
// colour with no frame around its items, by kind between a light line on top and a dark one
// at the bottom; status bar items without a frame; a tool button given it without its menu
// arrow. It is the widget's own style: the widgets inside keep the application's.
enum TOOLBAR_LOOK : int {
  TOOLBAR_LOOK_LINED = 0,  // the form's tool bars, the status bar, the menu buttons
  TOOLBAR_LOOK_PLAIN = 1,  // a tool bar without the lines
  TOOLBAR_LOOK_SPACED = 2, // lined, 5 pixels between the items and none around them
};
// Gives the widget the look; it keeps it (HasToolBarLook) under later style changes.
void SetToolBarLook(QWidget* pWidget, TOOLBAR_LOOK Look);
bool HasToolBarLook(const QWidget* pWidget);

// Ids of a tool bar's settings, in line order.
enum TOOLBAR_USER_SETTINGS : int {
  TOOLBAR_SETTING_OPEN_TOOLBAR = 0, // the quoted title; configured: the title's hash
  TOOLBAR_SETTING_FLOATING = 1,     // "1" or "0"; configured: 22 floating, else 4 (top)
  TOOLBAR_SETTING_X = 2,            // column, or x when floating; never negative
  TOOLBAR_SETTING_Y = 3,            // row, or y when floating; never negative
  TOOLBAR_NUM_SETTINGS = 4,
};

class CToolBar : public QToolBar {
  Q_OBJECT
public:
  explicit CToolBar(QWidget* pParent = nullptr);

  // Takes the line when its first item names this tool bar: the four values are reset, then
  // every item read. False for another bar's line or a line of another kind.
  bool ParseUserConfigLine(QString Line);
  // The configured value of an id; 0 for other ids.
  int GetConfiguredValue(int Id) const;
  // All four configured values 0.
  void ResetUserConfig();

protected:
  void closeEvent(QCloseEvent* pEvent) override;

private:
  int _aValue[TOOLBAR_NUM_SETTINGS] = {}; // configured values by TOOLBAR_USER_SETTINGS
};

// The tool bar's line for the per-user file.
void GetToolBarConfigStr(QToolBar* pBar, QString& Line);
QString GetToolBarTitle(QWidget* pBar);
// The CToolBar children of the main window (null: the application's), in Qt's child order.
QList<CToolBar*> GetMainToolBars(QMainWindow* pMain = nullptr);
// The distinct top edges of the visible main tool bars, ascending, and an edge's index (-1
// when absent).
QList<int> GetToolBarRowPositions(QMainWindow* pMain = nullptr);
int GetToolBarRowIndex(int y, QMainWindow* pMain = nullptr);
// The distinct left edges of the visible main tool bars whose top edge is y, ascending, and
// an edge's index (-1 when absent).
QList<int> GetToolBarColumnPositions(int y, QMainWindow* pMain = nullptr);
int GetToolBarColumnIndex(int x, int y, QMainWindow* pMain = nullptr);
// "OpenToolbar", "Floating", "x", "y"; empty for other ids.
QString GetToolBarSettingName(int Id);
// A value as the line writes it; empty for other ids.
QString GetToolBarSettingValueStr(QToolBar* pBar, int Id, int Value);
// Reads one item "key=value" (the key the item starts with, case-sensitive) into id and
// configured value; false when it starts with no key.
bool ParseToolBarSetting(const QString& Item, int& Id, int& Value);

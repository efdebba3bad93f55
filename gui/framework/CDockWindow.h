// CDockWindow: the dock of the main window that hosts one debug window. Its title bar shows
// whether the hosted window has the focus (SetFocusStyle). A key pressed in the dock triggers
// the hosted window's actions of that shortcut (a floating dock gets no main-window
// shortcuts); closing runs the Window.Close command, whose handler hides the dock; a floating
// dock left off the screen is brought back when shown or when the screens change. Its size hint
// is the size the user file stores for the hosted window.
//
// The placement helpers turn the main window's dock layout into the placement values of the
// window lines: the area, the column and row (indexes among the distinct left and top edges of
// the visible docks of the area, so docks of one column and row form a tab group), the size,
// the tab index and whether the tab page is the shown one. A dock on a hidden tab page stands
// far outside the layout (negative position); it reports the place of the shown page.
#pragma once

#include <QDockWidget>
#include <QList>
#include <QRect>

class QMainWindow;

class CDockWindow : public QDockWidget {
  Q_OBJECT
public:
  explicit CDockWindow(QWidget* pParent = nullptr, Qt::WindowFlags Flags = {});

  // Stores the flag: the title bar shows the focused look when true, the normal one when false.
  void SetFocusStyle(bool HasFocus);
  bool HasFocusStyle() const { return _HasFocusStyle; }
  // Whether the dock was ever shown: one that never was has no place a user or a layout gave it.
  bool WasShown() const { return _ShownOrder > 0; }
  // The place of the dock's last show among the shows of all docks; 0 before the first.
  qint64 GetShownOrder() const { return _ShownOrder; }

  // The stored w x h of the hosted window, bounded by the primary screen's available area;
  // 300 x 300 while either is not stored.
  QSize sizeHint() const override;
  // The text the docked title bar draws: the hosted window's title, else the dock's title with
  // the "&&" that a tab needs for one "&" shown as one.
  QString GetTitleText();

public slots:
  void OnScreenCountChanged();

protected:
  void keyPressEvent(QKeyEvent* pEvent) override;
  void closeEvent(QCloseEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;
  void paintEvent(QPaintEvent* pEvent) override;

private:
  void _SetTitleStyle();
  void _UpdateCloseIcon();

  bool _HasFocusStyle = false; // the title shows the focused style
  qint64 _ShownOrder = 0;      // GetShownOrder
};

// Leaves the widget where the available area of any screen shows at least 30 x 30 pixels of
// its frame; otherwise centres the frame on the primary screen's available area.
void KeepWidgetOnScreen(QWidget* pWidget);
// The rule of KeepWidgetOnScreen: the frame's new top left corner given the screens' available
// areas and the primary one's.
QPoint KeepRectOnScreens(const QRect& Frame, const QList<QRect>& Areas, const QRect& Primary);

// The main window a dock belongs to: its parent when that is a main window, else the main
// window of the application; null when none.
QMainWindow* GetDockMainWindow(QWidget* pDock);
// 22 (DOCK_AREA_FLOATING) when the dock floats, else its area in its main window.
int GetDockArea(QDockWidget* pDock);
// The docks tabified with the dock (the dock itself not included).
QList<QDockWidget*> GetTabifiedDocks(QDockWidget* pDock);
// The first dock tabified with the dock whose x is not negative (the shown page); null none.
QDockWidget* GetVisibleTabSibling(QDockWidget* pDock);
// The main window's dock windows of the area that are not hidden, in Qt's child order. A null
// main window is the application's.
QList<CDockWindow*> GetDocksInArea(int Area, QMainWindow* pMain = nullptr);
// The distinct left (top) edges of the frames of GetDocksInArea, ascending; a dock on a hidden
// tab page counts with the edge of its shown sibling (0 without one).
QList<int> GetDockColumnPositions(int Area, QMainWindow* pMain = nullptr);
QList<int> GetDockRowPositions(int Area, QMainWindow* pMain = nullptr);
// The index of the edge in those lists; -1 when absent.
int GetDockColumnIndex(int Area, int x, QMainWindow* pMain = nullptr);
int GetDockRowIndex(int Area, int y, QMainWindow* pMain = nullptr);
// The index of the dock's tab among the tab bars of its parent (the tab data holds the dock's
// address); -1 without a parent or a tab.
int GetDockTabIndex(QWidget* pDock);
// The left (top) edge of the dock's frame; of the shown tab sibling when the dock's own x (y)
// is negative, 0 without one.
int GetFloatingDockX(QWidget* pDock);
int GetFloatingDockY(QWidget* pDock);
// The configured value of a window setting of the hosted debug window; 0 without one.
int GetDockWindowSetting(QDockWidget* pDock, int Id);
// The width of the title followed by "----" in the dock's font made bold, and height 38.
QSize GetDockTitleMinSize(QWidget* pDock);
// Whether the widget's style paints a visible separator between docks.
bool IsDockSeparatorDrawn(QWidget* pWidget);

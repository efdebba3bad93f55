// CDockWindow: the dock of the main window that hosts one debug window. Its title bar shows
// whether the hosted window has the focus (SetFocusStyle). A key pressed in the dock triggers
// the hosted window's actions of that shortcut (a floating dock gets no main-window
// shortcuts); closing runs the Window.Close command, whose handler hides the dock; a floating
// dock left off the screen is brought back when shown or when the screens change. Placement
// comes with the main window.
#pragma once

#include <QDockWidget>

class CDockWindow : public QDockWidget {
  Q_OBJECT
public:
  explicit CDockWindow(QWidget* pParent = nullptr, Qt::WindowFlags Flags = {});

  // Stores the flag and applies the focused title style when true, the normal one when false.
  void SetFocusStyle(bool HasFocus);
  bool HasFocusStyle() const { return _HasFocusStyle; }

  // The title style sheets.
  static const char* GetNormalStyleSheet();
  static const char* GetFocusedStyleSheet();

  // 300 x 300 until the window settings give a stored size.
  QSize sizeHint() const override;

public slots:
  void OnScreenCountChanged();

protected:
  void keyPressEvent(QKeyEvent* pEvent) override;
  void closeEvent(QCloseEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;

private:
  bool _HasFocusStyle = false; // the title shows the focused style
};

// Centres the widget's frame on the primary screen's available area unless at least 30 x 30
// pixels of it are on that area.
void KeepWidgetOnScreen(QWidget* pWidget);

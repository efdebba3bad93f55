// CDockWindow: the dock of the main window that hosts one debug window. Its title bar shows
// whether the hosted window has the focus (SetFocusStyle). Placement, key forwarding and
// closing through the Window.Close command come with the main window.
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

private:
  bool _HasFocusStyle = false; // the title shows the focused style
};

// Window helpers: the main window, dialog appearance, centring and parent finders.
#pragma once

class CWindow;
class QFont;
class QWidget;

// GetMainWindowWidget: the first top-level widget whose object name is "MainWindow"; null
// when none.
QWidget* GetMainWindowWidget();

// InitDialogAppearance: dialog window flags with title and close button, the application
// font on every descendant, the grid line colour of tables. Nothing for null.
void InitDialogAppearance(QWidget* pWidget);

// SetFontRecursive: the font on the widget and on every descendant widget. Nothing for null.
void SetFontRecursive(QWidget* pWidget, const QFont& Font);

// CenterOnParent: keeps the widget's size and centres it on its parent's frame geometry.
// Nothing without widget or parent.
void CenterOnParent(QWidget* pWidget);

// FindParentWindow: the widget itself or its nearest ancestor that is a debug window.
CWindow* FindParentWindow(QWidget* pWidget);

// Window helpers: the main window, dialog appearance, centring and parent finders, file
// dialogs, key and wheel input, screen descriptions, the session-save preference.
#pragma once

#include <QRect>
#include <QString>

#include "core/types.h"

class CWindow;
class QAction;
class QDialog;
class QFont;
class QObject;
class QToolBar;
class QWheelEvent;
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

// CenterWidgetOnWidget: the widget keeps its size and is centred on the other widget's
// geometry. Nothing when either is null.
void CenterWidgetOnWidget(QWidget* pWidget, QWidget* pOther);

// FindParentDialog: the widget itself or its nearest ancestor that is a dialog.
QDialog* FindParentDialog(QWidget* pWidget);

// SetupToolBar: height 26 pixels; buttons of actions with menus open them at once.
void SetupToolBar(QToolBar* pToolBar);

// ShowOpenFileDialog, ShowSaveFileDialog: the toolkit's file dialogs; the window to re-activate
// becomes the active window afterwards when it is not the parent. Empty when cancelled.
QString ShowOpenFileDialog(QWidget* pReactivate, QWidget* pParent, const QString& sCaption,
                           const QString& sFolder, const QString& sFilter);
QString ShowSaveFileDialog(QWidget* pReactivate, QWidget* pParent, const QString& sCaption,
                           const QString& sFolder, const QString& sFilter, bool NoOverwritePrompt);

// KeyEventToText: "Ctrl+", "Shift+", "Alt+" (those held, in this order) and the key's text.
QString KeyEventToText(int Key, Qt::KeyboardModifiers Modifiers);

// AccumulateWheelEvent: a delta of 120 or more goes to the target unchanged; smaller ones add
// up (one sum for all callers) until a whole notch, sent as a delta of +1 or -1.
void AccumulateWheelEvent(const QWheelEvent* pEvent, QObject* pTarget);

// LogDesktopScreenInfo: the screens' geometry, one "Name:\tvalue" line each.
QString LogDesktopScreenInfo();
// RectToText: "left,top,right,bottom".
QString RectToText(const QRect& Rect);

// IsSessionInfoSaveDisabled: the preference PREF_SESSION_SAVE_FLAGS is missing, holds
// 0xFFFFFFFF or has one of the bits set.
bool IsSessionInfoSaveDisabled(U32 Flags);

// AddMenuSeparator: nothing without a menu; a titled separator (CMenuSeparator) for a title,
// else a plain separator action. InsertMenuSeparator: the same, before pBefore.
void AddMenuSeparator(QWidget* pMenu, const QString& sTitle);
void InsertMenuSeparator(QWidget* pMenu, QAction* pBefore, const QString& sTitle);

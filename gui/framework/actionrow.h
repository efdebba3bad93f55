// ACTIONROW: the actions of a window's form made from rows of a table, the same way in every
// window: object name, texts, tips, shortcut (local to the window and its children unless the
// row says otherwise), icon and check mark.
#pragma once

class QAction;
class QObject;

// One action of a form. Null texts are left unset.
struct FORM_ACTION_ROW {
  const char* sObjectName; // object name the action table binds
  const char* sText;       // menu text
  const char* sToolTip;    // tool tip
  const char* sStatusTip;  // status tip
  const char* sIconText;   // icon text; null: derived from the menu text
  const char* sShortcut;   // key sequence; null or "" none
  const char* sIcon;       // ":/..." a resource path, else an icon file name; null or "" none
  bool Checkable;          // a check mark
  bool NoIconInMenu;       // the icon shows on tool bars only
  bool WindowShortcut;     // the shortcut works in the whole top-level window
};

// A new action of pOwner as the row describes it.
QAction* ACTIONROW_Make(QObject* pOwner, const FORM_ACTION_ROW& Row);

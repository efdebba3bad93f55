// The menus the main window builds at run time: the View menu's titled sections, the Window
// menu (rebuilt each time it opens) and the sub-menus of the multi-instance windows' View
// entries; and the handlers of their entries.
#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "app/CAboutDialog.h"
#include "app/CMainWindow.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"

namespace {

// Command ids of the Window menu's command groups, in menu order.
const int _aLayoutGroupIds[] = {ACTION_ID("Window.Close"), ACTION_ID("Window.CloseAll"),
                                ACTION_ID("actionWindowUndock")};
const int _aDocLayoutGroupIds[] = {ACTION_ID("File.Close"), ACTION_ID("File.CloseAll"),
                                   ACTION_ID("File.CloseAllUnedited")};

enum : int { ID_HELP_ABOUT = ACTION_ID("Help.About"), ID_WINDOW_SHOW = ACTION_ID("Window.Show") };

// The View menu's section titles, by separator number.
const char* const _asViewSections[] = {"General", "Advanced", "Static", "Information"};

// The multi-instance kinds' View entries. Columns: kind, View menu action, new-window action.
struct VIEW_SUBMENU_ROW {
  CMainWindow::INSTANCE_KIND Kind;
  const char* sViewAction;
  const char* sNewAction;
};
const VIEW_SUBMENU_ROW _aViewSubMenus[] = {
    {CMainWindow::KIND_MEMORY, "actionWindowShowMemory", "actionWindowNewMemoryWindow"},
    {CMainWindow::KIND_REGISTERS, "actionWindowShowRegisters", "actionWindowNewRegistersWindow"},
    {CMainWindow::KIND_WATCH, "actionWindowShowWatchedData", "actionWindowNewWatchWindow"},
    {CMainWindow::KIND_SMART_VIEW, "actionWindowShowSmartView", "actionWindowNewSmartViewWindow"},
};

// Returns a pointer into the static table, so it stays valid; a kind without a row gives null,
// which the callers treat as nothing to do.
const VIEW_SUBMENU_ROW* _FindViewSubMenu(CMainWindow::INSTANCE_KIND Kind) {
  for (const VIEW_SUBMENU_ROW& Row : _aViewSubMenus) {
    if (Row.Kind == Kind) return &Row;
  }
  return nullptr;
}

// Takes the text by value, so the caller's string is untouched. Doubled ampersands go as well, so
// "A && B" and "A & B" compare equal.
QString _WithoutAmpersands(QString Text) {
  return Text.remove(QLatin1Char('&'));
}

// A menu text as shown: "&&" is a literal ampersand, a single "&" marks the mnemonic.
QString _ShownText(const QString& Text) {
  QString Shown;
  for (int i = 0; i < Text.size(); i++) {
    if (Text[i] != QLatin1Char('&')) {
      Shown += Text[i];
    } else if (i + 1 < Text.size() && Text[i + 1] == QLatin1Char('&')) {
      Shown += QLatin1Char('&');
      // Skips the second half of the pair, so it is not taken for a mnemonic mark: "&Break &&
      // Trace" gives "Break & Trace".
      i++;
    }
  }
  return Shown;
}

// The mnemonic of the View menu's entry whose text, without ampersands, is Name's; 0 when
// no entry has both that text and a mnemonic.
char _GetViewMnemonic(const QMenu* pView, const QString& Name) {
  if (pView == nullptr) return 0;
  const QString Wanted = _WithoutAmpersands(Name);
  for (const QAction* pAction : pView->actions()) {
    const QString Text = pAction->text();
    if (_WithoutAmpersands(Text) != Wanted) continue;
    const int Pos = Text.indexOf(QLatin1Char('&'));
    // An ampersand at the very end has no character after it to return.
    if (Pos < 0 || Pos == Text.size() - 1) continue;
    return Text[Pos + 1].toLatin1();
  }
  return 0;
}

} // namespace

//
// View menu sections and sub-menus
//

QString CMainWindow::GetViewMenuSectionName(int Section) {
  const int Count = (int)(sizeof(_asViewSections) / sizeof(_asViewSections[0]));
  // A number outside the table gives an empty string, which _LabelViewMenuSections takes as "leave
  // this separator alone".
  return Section >= 0 && Section < Count ? QString(_asViewSections[Section]) : QString();
}

void CMainWindow::_LabelViewMenuSections() {
  QMenu* pView = m_Ui.menuView;
  if (pView != nullptr) {
    int Separator = 0;
    // A copy of the list, because the loop inserts into the menu and removes from it.
    const QList<QAction*> aActions = pView->actions();
    for (QAction* pAction : aActions) {
      if (!pAction->isSeparator()) continue;
      // Counts each separator, named or not: the first becomes "General", the fourth
      // "Information", and a fifth would stay plain.
      const QString Name = GetViewMenuSectionName(Separator++);
      if (Name.isEmpty()) continue;
      // The old separator marks the place of the titled one, so it is removed only afterwards.
      InsertMenuSeparator(pView, pAction, Name);
      pView->removeAction(pAction);
    }
  }
  SetupMenuViewMemory();
  SetupMenuViewRegisters();
  SetupMenuViewWatchedData();
  SetupMenuViewSmartView();
}

void CMainWindow::_SetupMenuView(INSTANCE_KIND Kind) {
  const VIEW_SUBMENU_ROW* pRow = _FindViewSubMenu(Kind);
  QAction* pViewAction = pRow != nullptr ? m_Ui.Action(pRow->sViewAction) : nullptr;
  // An action that already has a menu is left alone, so a repeated call neither replaces the menu
  // nor connects it twice.
  if (pViewAction == nullptr || pViewAction->menu() != nullptr) return;
  QMenu* pMenu = new QMenu(this);
  pViewAction->setMenu(pMenu);
  // Rebuilt at each opening, since instances are opened, closed, added and renamed in between.
  connect(pMenu, &QMenu::aboutToShow, this, [this, Kind]() { _UpdateMenuView(Kind); });
  _UpdateMenuView(Kind);
}

// The entries of the cleared menu leave m_WindowActions with it.
void CMainWindow::_UpdateMenuView(INSTANCE_KIND Kind) {
  const VIEW_SUBMENU_ROW* pRow = _FindViewSubMenu(Kind);
  QAction* pViewAction = pRow != nullptr ? m_Ui.Action(pRow->sViewAction) : nullptr;
  QMenu* pMenu = pViewAction != nullptr ? pViewAction->menu() : nullptr;
  if (pMenu == nullptr) return;
  // Must run before clear(), which deletes the entries the menu owns; their keys would otherwise
  // dangle in m_WindowActions.
  for (QAction* pAction : pMenu->actions())
    m_WindowActions.remove(pAction);
  pMenu->clear();
  // pRow cannot be null here, because a menu was found through it. The action is put back at each
  // rebuild, as clear() took it out.
  if (QAction* pNew = m_Ui.Action(pRow->sNewAction)) pMenu->addAction(pNew);
  pMenu->addSeparator();
  for (CWindow* pWindow : _GetInstances(Kind)) {
    // Closed instances are not listed; the new-window action reopens one of them before
    // Window.Show adds another.
    if (pWindow == nullptr || !pWindow->IsOpen()) continue;
    QAction* pEntry = new QAction(pWindow->GetDisplayName(), pMenu);
    // OnActionViewWindowTriggered finds the window by looking up its sender in this map, so an
    // entry without a key here would open nothing.
    m_WindowActions.insert(pEntry, pWindow);
    connect(pEntry, &QAction::triggered, this, &CMainWindow::OnActionViewWindowTriggered);
    pMenu->addAction(pEntry);
  }
}

//
// Window menu
//

void CMainWindow::_ConnectWindowMenu() {
  // This and Help.About come before the null check, so they are set up even when the form has no
  // Window menu.
  _LabelViewMenuSections();
  CMDBODY_Register(ID_HELP_ABOUT, [this](I32) { ShowAboutDialog(); });
  if (m_Ui.menuWindow == nullptr) return;
  connect(m_Ui.menuWindow, &QMenu::aboutToShow, this, &CMainWindow::UpdateWindowMenu);
  connect(m_Ui.menuWindow, &QMenu::triggered, this, &CMainWindow::OnWindowMenuActionTriggered);
}

// The command actions are the form's: clearing the menu only removes them from it.
void CMainWindow::UpdateWindowMenu() {
  QMenu* pMenu = m_Ui.menuWindow;
  if (pMenu == nullptr) return;
  UpdateActions();
  pMenu->clear();
  const auto AddSeparator = [pMenu]() {
    // Keeps a separator from heading the menu when the first group is empty. Two in a row are
    // collapsed by QMenu by default.
    if (!pMenu->isEmpty()) pMenu->addSeparator();
  };
  AddLayoutGroupToWindowMenu(pMenu);
  AddSeparator();
  AddWindowGroupToWindowMenu(pMenu);
  AddSeparator();
  AddDocLayoutGroupToWindowMenu(pMenu);
  AddSeparator();
  AddDocGroupToWindowMenu(pMenu);
}

void CMainWindow::AddLayoutGroupToWindowMenu(QMenu* pMenu) {
  if (pMenu == nullptr) return;
  for (int Id : _aLayoutGroupIds) {
    if (QAction* pAction = ACTION_GetQAction(Id)) pMenu->addAction(pAction);
  }
}

void CMainWindow::AddDocLayoutGroupToWindowMenu(QMenu* pMenu) {
  if (pMenu == nullptr) return;
  for (int Id : _aDocLayoutGroupIds) {
    if (QAction* pAction = ACTION_GetQAction(Id)) pMenu->addAction(pAction);
  }
}

// Adds to the caller's map without clearing it. The key is the display name, so of two windows
// with the same one the later wins. Null entries of m_Windows hold the places of windows not made
// yet.
void CMainWindow::GetOpenWindows(QMap<QString, CWindow*>& Windows) {
  for (CWindow* pWindow : m_Windows) {
    if (pWindow == nullptr || pWindow == this || pWindow == m_SourceWindow || !pWindow->IsOpen())
      continue;
    Windows.insert(pWindow->GetDisplayName(), pWindow);
  }
}

QAction* CMainWindow::_CreateWindowMenuEntry(CWindow* pWindow, QMenu* pMenu) {
  const QString Name = pWindow->GetDisplayName();
  QString Text = Name;
  // Doubled so that the menu shows a literal ampersand; _ShownText undoes this when the entry is
  // triggered.
  Text.replace(QLatin1Char('&'), QLatin1String("&&"));
  const char Mnemonic = _GetViewMnemonic(m_Ui.menuView, Name);
  // Zero means no mnemonic. Where char is signed, a Latin-1 letter above 127 is negative and is
  // passed over too.
  if (Mnemonic > 0) {
    // Case-sensitive, and the first match wins: 'p' in "Data Sampling" is at 8, giving "Data
    // Sam&pling".
    const int Pos = Text.indexOf(QLatin1Char(Mnemonic));
    if (Pos >= 0) Text.insert(Pos, QLatin1Char('&'));
  }
  // The menu is the parent, so the next clear() deletes the entry.
  QAction* pEntry = new QAction(Text, pMenu);
  pEntry->setCheckable(true);
  pEntry->setChecked(pWindow->HasFocus());
  pEntry->setShortcutContext(Qt::ApplicationShortcut);
  return pEntry;
}

void CMainWindow::AddWindowGroupToWindowMenu(QMenu* pMenu) {
  if (pMenu == nullptr) return;
  QMap<QString, CWindow*> Windows;
  // QMap iterates in key order, so the entries come out sorted by display name.
  GetOpenWindows(Windows);
  for (CWindow* pWindow : Windows)
    pMenu->addAction(_CreateWindowMenuEntry(pWindow, pMenu));
}

void CMainWindow::AddDocGroupToWindowMenu(QMenu* pMenu) {
  CSourceWindow* pSource = qobject_cast<CSourceWindow*>(m_SourceWindow);
  if (pMenu == nullptr || pSource == nullptr) return;
  int Number = 1;
  for (const CSrcFile& File : pSource->GetOpenDocs()) {
    // The ampersand makes the first digit the mnemonic: "&1 main.c". OnWindowMenuActionTriggered
    // takes the file name from behind the first blank, so the two must agree on this layout.
    QString Text = QString("&%1 %2").arg(Number++).arg(File.FileName);
    if (pSource->IsDocumentModified(File.FileNo)) Text += QLatin1Char('*');
    QAction* pEntry = pMenu->addAction(Text);
    // Only the active document's entry is checkable, so the others show no check mark.
    if (File.FileNo == pSource->GetActiveFileNo()) {
      pEntry->setCheckable(true);
      pEntry->setChecked(true);
    }
  }
}

// The command entries run through their own slots; an entry that names neither an open window
// nor a document changes nothing.
void CMainWindow::OnWindowMenuActionTriggered(QAction* pAction) {
  if (pAction == nullptr) return;
  // Collected afresh instead of keeping pointers from when the menu was built, so a window closed
  // since then is not found.
  QMap<QString, CWindow*> Windows;
  GetOpenWindows(Windows);
  const QString Shown = _ShownText(pAction->text());
  // Through the command, so that the console echoes it.
  if (CWindow* pWindow = Windows.value(Shown)) {
    ACTION_Execute(ID_WINDOW_SHOW, pWindow->GetName());
    return;
  }
  CSourceWindow* pSource = qobject_cast<CSourceWindow*>(m_SourceWindow);
  // Splits at the first blank only, so blanks within a file name survive: "&2 my file.c*" gives
  // "my file.c*", then "my file.c" once the marks are removed.
  const int Blank = pAction->text().indexOf(QLatin1Char(' '));
  if (pSource == nullptr || Blank < 0) return;
  QString FileName = pAction->text().mid(Blank + 1);
  FileName.remove(QLatin1Char('*')).remove(QLatin1Char('&'));
  for (const CSrcFile& File : pSource->GetOpenDocs()) {
    if (File.FileName != FileName) continue;
    pSource->Open(File.FilePath);
    return ShowDebugWindow(pSource, true);
  }
}

//
// Help.About
//

void CMainWindow::ShowAboutDialog() {
  CAboutDialog* pDialog = new CAboutDialog(this);
  connect(pDialog->m_Ui.buttonClose, &QPushButton::released, pDialog, &QDialog::close);
  // Blocks in its own event loop until the dialog closes. The dialog is then deleted by hand, as
  // its parent would otherwise keep it until the main window goes.
  pDialog->exec();
  delete pDialog;
}

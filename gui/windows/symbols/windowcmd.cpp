// The window commands Window.Add, Window.Insert and Window.Remove and the window lookup.
#include "gui/windows/symbols/windowcmd.h"

#include <QSet>
#include <QWidget>

#include "core/strconv.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CWindow.h"
#include "script/action.h"

namespace {

// The commands, with their action ids and argument counts.
enum WINDOWCMD_KIND : int { WCMD_ADD, WCMD_INSERT, WCMD_REMOVE };
struct WINDOWCMD_ROW {
  int ActionId; // the action table's id
  int NumArgs;  // arguments it needs
};
const WINDOWCMD_ROW _aCommands[] = {
    {112, 2}, // Window.Add (window, symbol)
    {113, 3}, // Window.Insert (window, symbol, row)
    {114, 2}, // Window.Remove (window, symbol)
};

int _Fail(int Id, const QString& Text, const QString& Detail = QString()) {
  ACTION_SetResult(Id, Text, Detail);
  return -1;
}

int _Run(const WINDOWCMD_HOST& Host, WINDOWCMD_KIND Kind) {
  const WINDOWCMD_ROW& Row = _aCommands[Kind];
  const int Id = Row.ActionId;
  if (!ACTION_CheckArgCount(Id, -1)) return -1;
  const QStringList Args = ACTION_GetArgs(Id);
  if (Args.size() < Row.NumArgs) return _Fail(Id, "Wrong parameter count");
  const QString WindowText = StrConv::RemoveQuotes(Args[0]);
  CWindow* pWindow = WINDOWCMD_FindWindow(Host, WindowText, false);
  if (pWindow == nullptr) return _Fail(Id, "Unknown window", StrConv::QuoteIfBlanks(WindowText));
  auto* pModelView = qobject_cast<CModelViewWindow*>(pWindow);
  if (pModelView == nullptr || !pModelView->IsContentsModifiable())
    return _Fail(Id, "Invalid parameter", StrConv::QuoteIfBlanks(WindowText));
  const QString Symbol = StrConv::RemoveQuotes(Args[1]);
  if (Symbol.isEmpty()) return _Fail(Id, "Unknown symbol");
  switch (Kind) {
  case WCMD_ADD:
    pModelView->AddItem(Symbol);
    break;
  case WCMD_INSERT: {
    bool Ok = false;
    const int At = Args[2].trimmed().toInt(&Ok, 10);
    if (!Ok) return _Fail(Id, "Invalid parameter", Args[2]);
    pModelView->InsertItem(Symbol, At);
    break;
  }
  case WCMD_REMOVE:
    pModelView->RemoveItem(Symbol);
    return 0; // the window is not shown
  }
  if (!pModelView->IsOpen() && Host.pfShowWindow) Host.pfShowWindow(pModelView, false);
  return 0;
}

} // namespace

CWindow* WINDOWCMD_FindWindow(const WINDOWCMD_HOST& Host, const QString& Text, bool VisibleOnly) {
  const QString Name = StrConv::RemoveQuotes(Text);
  QList<CWindow*> Candidates;
  QSet<CWindow*> Seen;
  QList<CWindow*> All = Host.Windows;
  if (Host.pMain) All += Host.pMain->findChildren<CWindow*>();
  for (CWindow* pWindow : All) {
    if (pWindow == nullptr || Seen.contains(pWindow)) continue;
    Seen.insert(pWindow);
    const bool Visible = pWindow->IsVisible();
    if (VisibleOnly && !Visible) continue;
    if (!pWindow->IsMatched(Name)) continue;
    if (Visible == VisibleOnly)
      Candidates.prepend(pWindow);
    else
      Candidates.append(pWindow);
  }
  return Candidates.value(0, nullptr);
}

int WINDOWCMD_Add(const WINDOWCMD_HOST& Host) {
  return _Run(Host, WCMD_ADD);
}

int WINDOWCMD_Insert(const WINDOWCMD_HOST& Host) {
  return _Run(Host, WCMD_INSERT);
}

int WINDOWCMD_Remove(const WINDOWCMD_HOST& Host) {
  return _Run(Host, WCMD_REMOVE);
}

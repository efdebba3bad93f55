// The window commands that act on a model-view window's items, and the window lookups.
#include "gui/windows/symbols/windowcmd.h"

#include <QApplication>
#include <QSet>
#include <QWidget>
#include <climits>

#include "core/const.h"
#include "core/srcloc.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CTableModel.h"
#include "gui/framework/CWindow.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "script/action.h"
#include "script/action_table.h"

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

enum {
  ID_EDIT_DISPLAY_FORMAT = ACTION_ID("Edit.DisplayFormat"),
  ID_EDIT_REFRESH_RATE = ACTION_ID("Edit.RefreshRate"),
  ID_EDIT_MEM_ZONE = ACTION_ID("Edit.MemZone"),
  MAX_FORMAT_TEXT = 256
};

int _Fail(int Id, const QString& Text, const QString& Detail = QString()) {
  ACTION_SetResult(Id, Text, Detail);
  return -1;
}

// The display format a format text names (a constant's name or display text, or a number),
// or -1 when it names none of the five.
int _DisplayFormatOf(const QString& Text) {
  const QByteArray Bytes = Text.trimmed().toUtf8();
  if (Bytes.isEmpty() || Bytes.size() > MAX_FORMAT_TEXT) return -1;
  switch (CONST_GetValue(Bytes.constData())) {
  case DISPLAY_FORMAT_DEFAULT:
  case DISPLAY_FORMAT_BINARY:
  case DISPLAY_FORMAT_CHAR:
  case DISPLAY_FORMAT_DEC:
  case DISPLAY_FORMAT_HEX:
    return (int)CONST_GetValue(Bytes.constData());
  default:
    return -1;
  }
}

int _ExpandAll(int, CWindow* pWindow, const QStringList&) {
  pWindow->ExpandAll();
  return 0;
}

int _CollapseAll(int, CWindow* pWindow, const QStringList&) {
  pWindow->CollapseAll();
  return 0;
}

int _Clear(int Id, CWindow* pWindow, const QStringList& Args) {
  if (!pWindow->IsContentsModifiable())
    return _Fail(Id, "Invalid parameter", StrConv::QuoteIfBlanks(Args[0]));
  pWindow->Clear();
  return 0;
}

int _SetDisplayFormat(int Id, CWindow* pWindow, const QStringList& Args) {
  const int Format = _DisplayFormatOf(Args[1]);
  if (Format < 0) return _Fail(Id, "Invalid parameter", StrConv::QuoteIfBlanks(Args[1]));
  pWindow->SetDisplayFormat(Format);
  return 0;
}

// Only to a path the command names: an empty one is the window's to interpret.
int _Export(int Id, CWindow* pWindow, const QStringList& Args) {
  const QString Path = SRCIF_ExpandPath(StrConv::RemoveQuotes(Args[1]));
  if (!Path.isEmpty() && !YFile::IsValidFilePath(Path)) return _Fail(Id, "Invalid filename", Path);
  QString Error;
  if (pWindow->Export(Path, Error)) return 0;
  return _Fail(Id, "Failed to export window contents", Error); // the window's reason as detail
}

// The commands that run one operation of the window they name (the first argument).
struct WINDOWCMD_WHOLE_ROW {
  int ActionId;                                                    // the action table's id
  int NumArgs;                                                     // arguments it needs
  int (*pfRun)(int Id, CWindow* pWindow, const QStringList& Args); // 0, or -1 with the result
};
enum WINDOWCMD_WHOLE_KIND : int {
  WCMD_EXPAND_ALL,
  WCMD_COLLAPSE_ALL,
  WCMD_CLEAR,
  WCMD_SET_FORMAT,
  WCMD_EXPORT
};
const WINDOWCMD_WHOLE_ROW _aWholeCommands[] = {
    {116, 1, _ExpandAll},        // Window.ExpandAll (window)
    {117, 1, _CollapseAll},      // Window.CollapseAll (window)
    {115, 1, _Clear},            // Window.Clear (window)
    {111, 2, _SetDisplayFormat}, // Window.SetDisplayFormat (window, format)
    {124, 2, _Export},           // Window.Export (window, file path)
};

// The command's arguments with the first unquoted, and the window that first one names; null
// after a reported failure (argument count, unknown window).
CWindow* _ArgWindow(const WINDOWCMD_HOST& Host, int Id, int NumArgs, QStringList* pArgs) {
  if (!ACTION_CheckArgCount(Id, -1)) return nullptr;
  *pArgs = ACTION_GetArgs(Id);
  if (pArgs->size() < NumArgs) {
    _Fail(Id, "Wrong parameter count");
    return nullptr;
  }
  (*pArgs)[0] = StrConv::RemoveQuotes((*pArgs)[0]);
  CWindow* pWindow = WINDOWCMD_FindWindow(Host, (*pArgs)[0], false);
  if (pWindow == nullptr) _Fail(Id, "Unknown window", StrConv::QuoteIfBlanks((*pArgs)[0]));
  return pWindow;
}

int _Run(const WINDOWCMD_HOST& Host, WINDOWCMD_KIND Kind) {
  const WINDOWCMD_ROW& Row = _aCommands[Kind];
  const int Id = Row.ActionId;
  QStringList Args;
  CWindow* pWindow = _ArgWindow(Host, Id, Row.NumArgs, &Args);
  if (pWindow == nullptr) return -1;
  auto* pModelView = qobject_cast<CModelViewWindow*>(pWindow);
  if (pModelView == nullptr || !pModelView->IsContentsModifiable())
    return _Fail(Id, "Invalid parameter", StrConv::QuoteIfBlanks(Args[0]));
  const QString Symbol = StrConv::RemoveQuotes(Args[1]);
  if (Symbol.isEmpty()) return _Fail(Id, "Unknown symbol");
  switch (Kind) {
  case WCMD_ADD:
    pModelView->AddItem(Symbol);
    break;
  case WCMD_INSERT: {
    bool Ok = false;
    const int At = Args[2].trimmed().toInt(&Ok, 10);
    // A row goes before an existing row or after the last one.
    if (!Ok || At < 0 || At > pModelView->GetRowCount(false))
      return _Fail(Id, "Invalid parameter", Args[2]);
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

int _RunWhole(const WINDOWCMD_HOST& Host, WINDOWCMD_WHOLE_KIND Kind) {
  const WINDOWCMD_WHOLE_ROW& Row = _aWholeCommands[Kind];
  QStringList Args;
  CWindow* pWindow = _ArgWindow(Host, Row.ActionId, Row.NumArgs, &Args);
  return pWindow == nullptr ? -1 : Row.pfRun(Row.ActionId, pWindow, Args);
}

// The item a name denotes in the active watch window (case-sensitive), as a model index.
QModelIndex _WatchedItem(CWindow* pActiveWatch, const QString& Name) {
  auto* pWatch = qobject_cast<CWatchWindow*>(pActiveWatch);
  return pWatch != nullptr ? pWatch->FindItem(Name, Qt::CaseSensitive) : QModelIndex();
}

} // namespace

CWindow* WINDOWCMD_GetFocusWindow() {
  for (QWidget* pWidget = QApplication::focusWidget(); pWidget != nullptr;
       pWidget = pWidget->parentWidget()) {
    if (pWidget->isWindow()) return nullptr;
    if (auto* pWindow = qobject_cast<CWindow*>(pWidget)) return pWindow;
  }
  return nullptr;
}

int WINDOWCMD_ApplyItemDisplayFormat(CWindow* pWindow, const QString& Name, int Format) {
  auto* pModelView = qobject_cast<CModelViewWindow*>(pWindow);
  if (pModelView == nullptr) return -1;
  const QModelIndex Item = pModelView->FindItem(Name, Qt::CaseSensitive);
  CTableModel* pModel = pModelView->GetDataModel();
  if (!Item.isValid() || pModel == nullptr) return -1;
  const QModelIndex First = Item.sibling(Item.row(), 0);
  const QVariant Old = First.data(ROLE_DISPLAY_FORMAT);
  if (Old.isValid() && Old.toUInt() == (unsigned)Format) return 0;
  pModel->setData(First, Format, ROLE_DISPLAY_FORMAT);
  // The whole row: the format shows in the value cells, not in the name.
  pModel->NotifyDataChanged(First,
                            Item.sibling(Item.row(), pModel->columnCount(Item.parent()) - 1));
  return 0;
}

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

int WINDOWCMD_ExpandAll(const WINDOWCMD_HOST& Host) {
  return _RunWhole(Host, WCMD_EXPAND_ALL);
}

int WINDOWCMD_CollapseAll(const WINDOWCMD_HOST& Host) {
  return _RunWhole(Host, WCMD_COLLAPSE_ALL);
}

int WINDOWCMD_Clear(const WINDOWCMD_HOST& Host) {
  return _RunWhole(Host, WCMD_CLEAR);
}

int WINDOWCMD_SetDisplayFormat(const WINDOWCMD_HOST& Host) {
  return _RunWhole(Host, WCMD_SET_FORMAT);
}

int WINDOWCMD_Export(const WINDOWCMD_HOST& Host) {
  return _RunWhole(Host, WCMD_EXPORT);
}

int WINDOWCMD_DisplayFormat(const WINDOWCMD_HOST& Host) {
  const int Id = ID_EDIT_DISPLAY_FORMAT;
  if (!ACTION_CheckArgCount(Id, -1)) return -1;
  const QStringList Args = ACTION_GetArgs(Id);
  const QString FormatText = Args.value(1);
  const int Format = _DisplayFormatOf(FormatText);
  if (Format < 0) return _Fail(Id, "Invalid parameter", StrConv::QuoteIfBlanks(FormatText));
  const QString Name = StrConv::RemoveQuotes(Args.value(0));
  if (WINDOWCMD_ApplyItemDisplayFormat(WINDOWCMD_GetFocusWindow(), Name, Format) == 0) return 0;
  if (CWindow* pWindow = WINDOWCMD_FindWindow(Host, Name, false)) {
    pWindow->SetDisplayFormat(Format);
    return 0;
  }
  bool Found = false;
  for (CWindow* pWindow : Host.Windows)
    Found = WINDOWCMD_ApplyItemDisplayFormat(pWindow, Name, Format) == 0 || Found;
  return Found ? 0 : _Fail(Id, "Unknown symbol", Name);
}

int WINDOWCMD_RefreshRate(const WINDOWCMD_HOST& Host, CWindow* pActiveWatch) {
  const int Id = ID_EDIT_REFRESH_RATE;
  if (!ACTION_CheckArgCount(Id, -1)) return -1;
  const QStringList Args = ACTION_GetArgs(Id);
  const QString RateText = Args[1].trimmed();
  I64 Rate = 0;
  if (RateText.compare(QLatin1String("off"), Qt::CaseInsensitive) != 0) {
    const QByteArray Bytes = RateText.toUtf8();
    Rate = Bytes.size() > MAX_FORMAT_TEXT ? -1 : CONST_ParseSpeed(Bytes.constData());
  }
  if (Rate < 0 || Rate > INT_MAX) return _Fail(Id, "Invalid parameter", Args[1]);
  const QString Name = StrConv::RemoveQuotes(Args[0]);
  const QModelIndex Item = _WatchedItem(pActiveWatch, Name);
  if (Item.isValid()) {
    static_cast<CWatchWindow*>(pActiveWatch)->SetRefreshRate(Item, (int)Rate);
    return 0;
  }
  CWindow* pWindow = WINDOWCMD_FindWindow(Host, Name, false);
  if (pWindow == nullptr) return _Fail(Id, "Invalid parameter", Name);
  pWindow->SetRefreshRate((int)Rate);
  return 0;
}

// The register branch belongs to the register window, which has its own item lookup.
int WINDOWCMD_MemZone(const WINDOWCMD_HOST&, CWindow* pActiveWatch) {
  const int Id = ID_EDIT_MEM_ZONE;
  if (!ACTION_CheckArgCount(Id, -1)) return -1;
  const QStringList Args = ACTION_GetArgs(Id);
  const QString Name = StrConv::RemoveQuotes(Args[0]);
  const QModelIndex Item = _WatchedItem(pActiveWatch, Name);
  if (!Item.isValid()) return _Fail(Id, "Invalid parameter", Name);
  auto* pWatch = static_cast<CWatchWindow*>(pActiveWatch);
  pWatch->GetWatchModel()->setData(Item, Args[1], ROLE_MEMORY_ZONE);
  pWatch->GetWatchModel()->NotifyDataChanged(Item, Item);
  return 0;
}

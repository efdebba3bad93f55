// The watch window: watched expressions, their evaluation in the selected frame, moves,
// removal by text, drag and drop and the context menu.
#include "gui/windows/symbols/CWatchWindow.h"

#include <climits>

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <vector>

#include "core/const.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/srcloc.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "device/CDevice.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/actionrow.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "symbols/symdb.h"

namespace {

const int _ACTION_WINDOW_ADD = ACTION_ID("Window.Add");
const int _ACTION_WINDOW_INSERT = ACTION_ID("Window.Insert");
const int _ACTION_WATCH_DIALOG =
    ACTION_ID("actionWatchDialog"); // the Add dialog of the main window
const int _TOOL_BUTTON_WIDTH = 22;  // pixels of a tool-bar button

// The move actions of the form.
struct WATCH_ACTION {
  QAction* CWatchWindow::*pField; // where the window keeps it
  FORM_ACTION_ROW Row;            // how it is made
};
const WATCH_ACTION _aActions[] = {
    {&CWatchWindow::pActionMoveUp,
     {"actionWatchMoveUp", "Move item up", "Move item up (Ctrl+Up)", "move item up", "Move item up",
      "Ctrl+Up", ":/Resources/Icons/arrow-up-blue.png", false, true, false}},
    {&CWatchWindow::pActionMoveDown,
     {"actionWatchMoveDown", "Move item down", "Move item down (Ctrl+Down)", "Move item down",
      "Move item down", "Ctrl+Down", ":/Resources/Icons/arrow-down-blue.png", false, true, false}},
};

// The window flags a watch window sets at construction, in order.
const int _aSetFlags[] = {WF_CLEAR_ON_PROJECT_CLOSE, WF_CONTENTS_MODIFIABLE, WF_CONFIRM_CLEAR,
                          WF_ACTIVATE_ON_HALT,       WF_DUPLICATE_KEYS,      WF_ADD_ROW};

} // namespace

int CWatchWindow::_NumWindows = 0;
QPersistentModelIndex CWatchWindow::_DraggedItem;

CWatchWindow::CWatchWindow(QWidget* pParent, int Flags)
    : CSymbolsWindow(pParent, Qt::WindowFlags::fromInt(Flags), new CWatchDataModel()) {
  CViewData::GetInstance(); // the stop's scope comes from the view, made before the window
  // 1. and 2.
  _pWatchModel = static_cast<CWatchDataModel*>(GetSymbolsModel());
  _BuildForm();
  setWindowIcon(GetIcon("eye.png"));
  setContextMenuPolicy(Qt::CustomContextMenu);
  // 3.
  SetFlag(WF_WINDOW_SPECIFIC, true);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  for (int Flag : _aSetFlags)
    SetFlag((WINDOW_FLAGS)Flag, true);
  _pWatchModel->AddRowEnabled = TestFlag(WF_ADD_ROW);
  // 4. Expression, Value and Location show.
  SetColumnEditable(SYMCOL_NAME, true);
  _pWatchModel->EditableColumns[SYMCOL_NAME] = true;
  for (int Col : {SYMCOL_REFRESH, SYMCOL_ACCESS, SYMCOL_SCOPE, SYMCOL_TYPE, SYMCOL_SIZE})
    SetColumnVisible(Col, false, false);
  // 5. to 7.
  for (QAction* pAction : {pActionMoveDown, pActionMoveUp, pActionRemove, _Form.pClear, _Form.pAdd})
    if (pAction) addAction(pAction);
  LiveTimer = new CTimer(this);
  LiveTimer->setInterval(50);
  connect(LiveTimer, &QTimer::timeout, this, &CWatchWindow::OnLiveUpdateTimerTimeout);
  if (_Form.pAdd) _Form.pAdd->setIcon(GetIcon("eye--plus.png"));
  if (_Form.pClear) _Form.pClear->setText("&Remove All");
  // 8. and 9.
  _BuildToolBar();
  if (GetTreeView()) {
    GetTreeView()->setSortingEnabled(false);
    GetTreeView()->header()->setSortIndicatorShown(false);
    GetTreeView()->setDragDropMode(QAbstractItemView::DragDrop);
    GetTreeView()->setAcceptDrops(true);
  }
  // 10. and 11.
  ConnectAction(pActionMoveUp, this, &CWatchWindow::OnActionMoveUpTriggered);
  ConnectAction(pActionMoveDown, this, &CWatchWindow::OnActionMoveDownTriggered);
  _pWatchModel->Clear();
  emit ContentChanged();
  ++_NumWindows;
  UpdateBMAFlag();
}

CWatchWindow::~CWatchWindow() {
  delete ContextMenu;
  --_NumWindows;
}

int CWatchWindow::GetNumWindows() {
  return _NumWindows;
}

void CWatchWindow::_BuildForm() {
  if (objectName().isEmpty()) setObjectName("WatchWindow");
  resize(230, 231);
  setWindowTitle("Watched Data");
  for (const WATCH_ACTION& Action : _aActions)
    this->*Action.pField = ACTIONROW_Make(this, Action.Row);
}

void CWatchWindow::_BuildToolBar() {
  QToolBar* pBar = findChild<QToolBar*>();
  if (pBar == nullptr) pBar = new QToolBar(this);
  QLabel* pSpacer = new QLabel(pBar);
  pSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  pBar->addWidget(pSpacer);
  pBar->addAction(pActionMoveUp);
  pBar->addAction(pActionMoveDown);
  for (QToolButton* pButton : pBar->findChildren<QToolButton*>()) {
    pButton->setAutoRepeat(true);
    pButton->setAutoRepeatInterval(pButton->autoRepeatInterval() / 2);
    pButton->setFocusPolicy(Qt::TabFocus);
    pButton->setFixedWidth(_TOOL_BUTTON_WIDTH);
  }
  pBar->setMovable(false);
  removeToolBar(pBar);
  addToolBar(Qt::TopToolBarArea, pBar);
  pBar->setFixedHeight(fontMetrics().height() + 9);
  pBar->hide();
  _pToolBar = pBar;
}

// ---- evaluation ----

CSymbol CWatchWindow::EvaluateExpression(CExpression& Expr, int) {
  ++NumEvaluations;
  Expr.Evaluate(CSrcLoc());
  CSymbol Result = Expr.GetResult();
  const bool Valid = !Result.Name.isEmpty() || !Result.GetTypeName().isEmpty();
  _pWatchModel->SetError(Expr, Valid ? QString() : Expr.GetErrorText());
  Result.SetName(Expr.GetText());
  if (Valid) Result.SetRootFlag();
  return Result;
}

CSymbol CWatchWindow::EvaluateNewExpression(CExpression& Expr, int Row) {
  CSymbol Result = EvaluateExpression(Expr, Row);
  if (Expr.UsesRegisterLocal()) {
    char acBuf[512];
    const QByteArray Text = Expr.GetText().toUtf8();
    LOG_Warning(QString::fromUtf8(
        MSG_Format(MSG_WATCH_REGISTER_VAR, acBuf, (I32)sizeof(acBuf), Text.constData())));
  }
  return Result;
}

QList<CSymbol> CWatchWindow::EvaluateExpressions(const QList<QModelIndex>& Rows) {
  QList<CSymbol> List;
  QList<int> aRow;
  if (Rows.isEmpty()) {
    for (int i = 0; i < _pWatchModel->Expressions.size(); ++i)
      aRow.append(i);
  } else {
    for (const QModelIndex& Index : Rows)
      aRow.append(Index.row());
  }
  for (int Row : aRow) {
    CExpression Expr = _pWatchModel->Expressions.value(Row, CExpression());
    List.append(EvaluateExpression(Expr, Row));
  }
  return List;
}

// The scope is the session's: the view sets it for its selected frame.
void CWatchWindow::SetLocalScope() {
  if (_pWatchModel->Expressions.isEmpty()) return;
  CViewData::GetInstance()->ApplyLocalScope();
}

// The one pass that reads: the expressions evaluated in the selected frame's scope, then the
// visible rows read; the replies reach the view in one batch.
void CWatchWindow::OnUpdateTimerTimeout() {
  if (PendingMemberLimit != 0) {
    ACTION_ExecEditPreference(PREF_MAX_SYMBOL_MEMBERS, PendingMemberLimit, false, true);
    PendingMemberLimit = 0;
  }
  CViewData* pView = CViewData::GetInstance();
  const ELF_SYM_HANDLE hFunc = pView->GetSelectedFrame().hFunc;
  _OpenReplyBatch();
  SetLocalScope();
  // Each expression is evaluated once per stop and frame: a later pass of the same only reads.
  if (!IsShownFrame() || _ExprRevision != _ShownRevision) {
    const QList<CSymbol> Symbols = EvaluateExpressions({});
    SetSymbols(Symbols, hFunc != _LastFunc);
    _LastFunc = hFunc;
    NoteShownFrame(pView->GetSelectedFrameIndex());
    _ShownRevision = _ExprRevision;
  }
  UpdateVisibleItems(); // the rows a new layout or new values left stale, in the same pass
  _EndPass();
}

// The frame's registers were evaluated: a frame other than the one the rows show takes one
// pass; the frame already shown takes none.
void CWatchWindow::OnCallFrameEvaluated(int StackPos, U32, U64*, U8*) {
  if (StackPos == GetShownFrame() && CViewData::GetInstance()->GetStopSerial() == GetShownSerial())
    return;
  OnUpdateTimerTimeout();
  ResetValueHistory();
}

// ---- adding and removing ----

void CWatchWindow::AddItem(QString Text) {
  InsertItem(Text, (int)_pWatchModel->Expressions.size());
}

void CWatchWindow::InsertItem(QString Text, int Row) {
  if (Text.isEmpty()) return;
  InsertExpression(CExpression(Text), Row);
}

// A row outside the expressions inserts nothing; the window commands refuse it with an error.
void CWatchWindow::InsertExpression(CExpression Expr, int Row) {
  if (Row < 0 || Row > _pWatchModel->Expressions.size()) return;
  SetLocalScope();
  const CSymbol Result = EvaluateNewExpression(Expr, Row);
  // The expression goes in first: the new row's item id is its serial, and the views ask for
  // it while the row is being inserted.
  _pWatchModel->Expressions.insert(Row, Expr);
  ++_ExprRevision;
  if (!_pWatchModel->InsertRootSymbol(Result, Row)) _pWatchModel->Expressions.removeAt(Row);
  KickLiveTimer();
  if (_Loading) return;
  Update(0, 0);
  emit ContentChanged();
  _SelectTopLevelRow(Row + 1);
}

// The row counts top-level rows: the line under the viewport's top would be a member of an
// expanded row above, or another row once the view is scrolled.
void CWatchWindow::_SelectTopLevelRow(int Row) {
  const QModelIndex Item = _pWatchModel->index(Row, 0);
  if (Item.isValid()) SetCurrentIndex(MapToView(Item));
}

void CWatchWindow::RenameItem(const QModelIndex& Index, QString Text) {
  const int Row = Index.row();
  if (Row < 0 || Row >= _pWatchModel->Expressions.size()) return;
  if (Text == Index.sibling(Row, SYMCOL_NAME).data(Qt::DisplayRole).toString()) {
    _SelectTopLevelRow(Row + 1);
    return;
  }
  RemoveRow(Index);
  InsertItem(Text, Row);
}

int CWatchWindow::RemoveRow(const QModelIndex& Index) {
  if (!Index.isValid() || Index.parent().isValid()) return -1;
  const int Row = Index.row();
  if (Row >= _pWatchModel->Expressions.size()) return -1;
  _RemoveAt(Row);
  return Row;
}

void CWatchWindow::_RemoveAt(int Row) {
  _pWatchModel->Expressions.removeAt(Row);
  ++_ExprRevision;
  CModelViewWindow::BackupState();
  _pWatchModel->RemoveRootSymbol(_pWatchModel->index(Row, 0));
  const bool Ask = AskMemberLimit;
  AskMemberLimit = false;
  CModelViewWindow::RestoreState(VSE_RESTORE_ALL);
  AskMemberLimit = Ask;
}

// Every matching row goes: after a removal the walk stays at the same position, which now
// holds the row that followed.
template <typename Test> int CWatchWindow::_RemoveMatching(Test IsMatch) {
  int Last = -1;
  for (int Row = 0; Row < _pWatchModel->Expressions.size();) {
    if (IsMatch(_pWatchModel->Expressions[Row].GetText())) {
      _RemoveAt(Row);
      Last = Row;
    } else {
      ++Row;
    }
  }
  return Last;
}

int CWatchWindow::RemoveExpression(const QString& Text) {
  const QModelIndex Current = MapToModel(GetCurrentIndex(0));
  if (Current.isValid() && !Current.parent().isValid() &&
      Current.row() < _pWatchModel->Expressions.size() &&
      _pWatchModel->Expressions[Current.row()].GetText() == Text) {
    const int Row = Current.row();
    _RemoveAt(Row);
    return Row;
  }
  const int Last = _RemoveMatching([&Text](const QString& t) { return t == Text; });
  if (Last >= 0) return Last;
  return _RemoveMatching([&Text](const QString& t) { return t.endsWith(Text); });
}

void CWatchWindow::RemoveItem(QString Text) {
  const int Row = RemoveExpression(Text);
  emit ContentChanged();
  if (Row != -1) _SelectTopLevelRow(Row);
}

void CWatchWindow::Clear() {
  ++_ExprRevision;
  CSymbolsWindow::Clear();
}

// A write may move what an expression names (a pointer it follows): evaluated again.
void CWatchWindow::OnDeviceWriteAccess(bool IsRegAccess) {
  ++_ExprRevision;
  CSymbolsWindow::OnDeviceWriteAccess(IsRegAccess);
}

void CWatchWindow::OnProgramFileOpened(QString FilePath) {
  QStringList Texts;
  for (const CExpression& Expr : _pWatchModel->Expressions)
    Texts << Expr.GetText();
  CSymbolsWindow::OnProgramFileOpened(FilePath);
  if (!_pWatchModel->Expressions.isEmpty() || Texts.isEmpty()) return; // kept as they were
  // As from the per-user file: one update after the last row, not one per row.
  _Loading = true;
  for (const QString& Text : Texts)
    AddItem(Text);
  _Loading = false;
  Update(0, 0);
  emit ContentChanged();
  _SelectTopLevelRow((int)_pWatchModel->Expressions.size());
}

void CWatchWindow::OnActionAddTriggered() {
  ACTION_Execute(_ACTION_WATCH_DIALOG);
}

// ---- moving ----

void CWatchWindow::_MoveCurrent(int Delta) {
  const QModelIndex Current = MapToModel(GetCurrentIndex());
  if (!Current.isValid() || Current.parent().isValid()) return;
  const int Row = Current.row();
  if (Delta < 0 ? Row <= 0 : Row >= GetRowCount(false) - 1) return;
  const QString Text = Current.sibling(Row, SYMCOL_NAME).data(Qt::DisplayRole).toString();
  CModelViewWindow::BackupState();
  _pWatchModel->MoveRow(Row, Row + Delta);
  ++_ExprRevision;
  _RestoreWithoutAsking(VSE_RESTORE_ALL);
  const QModelIndex Found = FindItem(Text, Qt::CaseSensitive);
  if (Found.isValid())
    SetCurrentIndex(MapToView(Found));
  else
    SelectRow(Row + Delta);
}

void CWatchWindow::OnActionMoveUpTriggered() {
  _MoveCurrent(-1);
}

void CWatchWindow::OnActionMoveDownTriggered() {
  _MoveCurrent(1);
}

// ---- view state ----

void CWatchWindow::BackupState() {
  _pWatchModel->BackupExpressions = _pWatchModel->Expressions;
  CSymbolsWindow::BackupState();
}

void CWatchWindow::RestoreState(VIEW_STATE_ELEM_FLAGS Flags) {
  Clear();
  const QList<CExpression> Backup = _pWatchModel->BackupExpressions;
  for (int i = 0; i < Backup.size(); ++i)
    InsertExpression(Backup[i], i);
  _RestoreWithoutAsking(Flags);
  KickLiveTimer();
}

// ---- the per-user file ----

QStringList CWatchWindow::GetUserConfigLines() {
  QStringList Lines;
  for (int Row = 0; Row < _pWatchModel->Expressions.size(); ++Row) {
    const QModelIndex Item = _pWatchModel->index(Row, 0);
    // What the user typed: the row's name ("square(int)") would not parse back.
    QString Text = _pWatchModel->Expressions[Row].GetText().trimmed();
    if (Text.isEmpty()) Text = Item.data(Qt::DisplayRole).toString();
    Text = Text.left(USER_SETTING_MAX_TEXT);
    if (Text.isEmpty()) continue;
    QStringList Items = {"WatchedExpression=" + USERFILE_Quote(Text)};
    const int Rate = Item.data(ROLE_REFRESH_RATE).toInt();
    if (Rate != 0) Items << "RefreshRate=" + QString::number(Rate);
    const int Format = Item.data(ROLE_DISPLAY_FORMAT).toInt();
    if (Format != 0) {
      Items << GetUserSettingName(USER_SETTING_DISPLAY_FORMAT) + "=" +
                   QLatin1String(CONST_GetDisplayFormatName(Format));
    }
    const QString Zone = Item.data(ROLE_MEMORY_ZONE).toString().left(USER_SETTING_MAX_TEXT);
    if (!Zone.isEmpty()) Items << "MemoryZone=" + USERFILE_Quote(Zone);
    Items << "Window=" + GetName();
    Lines << Items.join(", ");
  }
  return Lines;
}

// With expression saving off every watch window would write all stored lines, and the file
// would grow at each save: each keeps only the stored lines that belong to it.
CWindow::USER_LIST_PART CWatchWindow::GetUserListPart() {
  return {QStringLiteral("WatchedExpression"), DISABLE_SAVE_EXPRESSIONS};
}

bool CWatchWindow::IsOwnUserListLine(const QString& Line) {
  return USERFILE_IsExpressionOfWindow(Line, GetName());
}

int CWatchWindow::ParseUserFileExpressions(const CUserFile& File, int ElemCnt,
                                           USER_EXPRESSION* paExpressions) {
  return _ParseExpressionLines(File.GetLines("WatchedExpression"), ElemCnt, paExpressions);
}

int CWatchWindow::_ParseExpressionLines(const QStringList& Lines, int ElemCnt,
                                        USER_EXPRESSION* paExpressions) {
  int Count = 0;
  for (const QString& Line : Lines) {
    if (Count >= ElemCnt) break;
    QString Window;
    if (!USERFILE_ParseExpressionLine(Line, &paExpressions[Count], &Window)) continue;
    if (Window.isNull() ? GetName() == "Watched Data 1" : Window == GetName()) ++Count;
  }
  return Count;
}

// The window's own record lines past the first Bound, in file order.
QStringList CWatchWindow::_GetOwnLinesPast(const QStringList& Lines, int Bound) {
  QStringList Past;
  int Count = 0;
  USER_EXPRESSION Rec;
  for (const QString& Line : Lines) {
    QString Window;
    if (!USERFILE_ParseExpressionLine(Line, &Rec, &Window)) continue;
    if (!(Window.isNull() ? GetName() == "Watched Data 1" : Window == GetName())) continue;
    if (Count++ >= Bound) Past << Line;
  }
  return Past;
}

void CWatchWindow::ConfigureUserList(const QStringList& Lines) {
  // Records are large: room for the lines there are, at most the bound.
  std::vector<USER_EXPRESSION> aExpr(
      (size_t)std::min((int)Lines.size(), (int)USER_SETTING_MAX_EXPRESSIONS));
  const int Count = _ParseExpressionLines(Lines, (int)aExpr.size(), aExpr.data());
  _KeptUserLines.clear();
  if (Count == USER_SETTING_MAX_EXPRESSIONS) {
    _KeptUserLines = _GetOwnLinesPast(Lines, Count);
    if (!_KeptUserLines.isEmpty()) {
      LOG_Warning(QStringLiteral("User file: %1 watched expressions of %2 beyond the first %3 "
                                 "were not shown; their lines are kept")
                      .arg(_KeptUserLines.size())
                      .arg(GetName())
                      .arg((int)USER_SETTING_MAX_EXPRESSIONS));
    }
  }
  // The first row of each text already shown.
  QHash<QString, int> Existing;
  for (int Row = (int)_pWatchModel->Expressions.size() - 1; Row >= 0; --Row)
    Existing.insert(_pWatchModel->Expressions[Row].GetText(), Row);
  // Each added row would fit the columns to every row again: the window updates once, after
  // the last.
  _Loading = true;
  int First = INT_MAX, Last = -1; // the rows whose data changed, told to the view once
  for (int i = 0; i < Count; ++i) {
    const USER_EXPRESSION& Rec = aExpr[(size_t)i];
    const QString Text = QString::fromUtf8(Rec.acExpression);
    int Row = Existing.value(Text, -1);
    if (Row < 0) {
      const int Before = (int)_pWatchModel->Expressions.size();
      AddItem(Text);
      if (_pWatchModel->Expressions.size() == Before) continue; // nothing added
      Row = (int)_pWatchModel->Expressions.size() - 1;
    }
    const QModelIndex Item = _pWatchModel->index(Row, 0);
    if (Rec.RefreshRate > 0 && Item.data(ROLE_REFRESH_RATE).toInt() == 0)
      SetRefreshRate(Item, (int)std::min<U32>(Rec.RefreshRate, 1000000));
    if (Rec.DisplayFormat > 0 && Item.data(ROLE_DISPLAY_FORMAT).toInt() == 0)
      _pWatchModel->setData(Item, Rec.DisplayFormat, ROLE_DISPLAY_FORMAT);
    if (Rec.acMemoryZone[0] != 0 && Item.data(ROLE_MEMORY_ZONE).toString().isEmpty())
      _pWatchModel->setData(Item, QString::fromUtf8(Rec.acMemoryZone), ROLE_MEMORY_ZONE);
    First = std::min(First, Row);
    Last = std::max(Last, Row);
  }
  // One notice for all rows: the view lays out its rows again at each notice.
  if (Last >= 0)
    _pWatchModel->NotifyDataChanged(_pWatchModel->index(First, 0), _pWatchModel->index(Last, 0));
  _Loading = false;
  if (Count > 0) {
    Update(0, 0);
    emit ContentChanged();
  }
}

void CWatchWindow::OnProjectFileClosed(QString FileName) {
  _KeptUserLines.clear();
  CSymbolsWindow::OnProjectFileClosed(FileName);
}

void CWatchWindow::SetRefreshRate(const QModelIndex& Item, int Rate) {
  if (!Item.isValid()) return;
  const int Choice = Rate < 1 ? 0 : Rate == 1 ? 1 : Rate < 5 ? 2 : 5;
  _pWatchModel->ClearItemDataRecursive(Item, ROLE_REFRESH_RATE, true);
  _pWatchModel->setData(Item, Choice, ROLE_REFRESH_RATE);
  _pWatchModel->NotifyDataChanged(Item, Item);
  KickLiveTimer();
}

// ---- small overrides ----

void CWatchWindow::SetName(QString Name) {
  setObjectName(Name);
  if (parentWidget()) parentWidget()->setObjectName(Name);
  SetWindowTitle(GetDisplayName());
}

bool CWatchWindow::IsMatched(QString Text) {
  if (Text == "Watched Data") return GetName().contains(QString::number(_NumWindows));
  return CWindow::IsMatched(Text);
}

bool CWatchWindow::IsWatchWindowLine(const QString& Line) {
  return Line.startsWith("OpenWindow=\"Watched Data");
}

bool CWatchWindow::IsEmpty() {
  if (TestFlag(WF_ADD_ROW)) return false;
  return _pWatchModel->Expressions.isEmpty();
}

// The base drops the current row at every change of content, also when only values changed
// after a step or an added row: the row the user is on stays current while it exists.
void CWatchWindow::OnContentChanged() {
  CTreeView* pView = GetTreeView();
  const QPersistentModelIndex Current = pView ? pView->currentIndex() : QModelIndex();
  if (pView) pView->setVisible(!IsEmpty());
  CSymbolsWindow::OnContentChanged();
  if (Current.isValid()) SetCurrentIndex(Current);
}

bool CWatchWindow::IsEscapeKeyOpActive() {
  QWidget* pFocus = QApplication::focusWidget();
  return qobject_cast<QToolButton*>(pFocus) || qobject_cast<QPushButton*>(pFocus);
}

void CWatchWindow::CancelOperation() {
  setFocus();
}

void CWatchWindow::OnFlagChanged(WINDOW_FLAGS Flag, bool On) {
  if (Flag == WF_ADD_ROW && _pWatchModel) {
    _pWatchModel->BeginResetModel();
    _pWatchModel->AddRowEnabled = On;
    _pWatchModel->EndResetModel();
  }
  CSymbolsWindow::OnFlagChanged(Flag, On);
}

void CWatchWindow::OnItemExpanded(const QModelIndex& Index) {
  CSymbolsWindow::OnItemExpanded(Index);
  if (QApplication::mouseButtons() & Qt::LeftButton) CModelViewWindow::BackupState();
}

void CWatchWindow::OnItemCollapsed(const QModelIndex& Index) {
  CSymbolsWindow::OnItemCollapsed(Index);
  CModelViewWindow::BackupState();
}

// ---- drag and drop ----

// The drag remembers its row, so that a drop inside the window moves it.
QDrag* CWatchWindow::CreateDrag(const QModelIndex& Index) {
  QDrag* pDrag = CSymbolsWindow::CreateDrag(Index);
  _DraggedItem = Index;
  return pDrag;
}

void CWatchWindow::OnDragEnter(QDragEnterEvent* pEvent) {
  const QMimeData* pMime = pEvent->mimeData();
  const bool Mode = GetTreeView() && GetTreeView()->dragDropMode() != QAbstractItemView::NoDragDrop;
  if (pMime && Mode && (pMime->hasFormat(".symbol") || pMime->hasText()))
    pEvent->acceptProposedAction();
}

void CWatchWindow::OnDragMove(QDragMoveEvent* pEvent) {
  pEvent->acceptProposedAction();
}

void CWatchWindow::OnDragDrop(QDropEvent* pEvent) {
  const QMimeData* pMime = pEvent->mimeData();
  CTreeView* pView = GetTreeView();
  if (pMime == nullptr || pView == nullptr || !pMime->hasText()) return;
  const QAbstractItemView::DragDropMode Mode = pView->dragDropMode();
  if (Mode != QAbstractItemView::DropOnly && Mode != QAbstractItemView::DragDrop) return;
  const QString Text = pMime->text();
  const QModelIndex Drop =
      GetModelIndexAt(pView->viewport()->mapFrom(this, pEvent->position().toPoint()));
  const bool DropTop = Drop.isValid() && !Drop.parent().isValid();
  if (pEvent->source() != pView) {
    if (DropTop && !_pWatchModel->IsAddRow(Drop))
      ACTION_Execute(_ACTION_WINDOW_INSERT, GetName(), Text, Drop.row());
    else
      ACTION_Execute(_ACTION_WINDOW_ADD, GetName(), Text);
  } else if (Drop.isValid() && _DraggedItem.isValid()) {
    const QModelIndex Dragged = MapToModel(_DraggedItem);
    if (Dragged.parent().isValid() && DropTop) {
      ACTION_Execute(_ACTION_WINDOW_INSERT, GetName(), Text, Drop.row());
    } else if (!Dragged.parent().isValid() && DropTop) {
      const int From = Dragged.row(), To = Drop.row();
      _pWatchModel->MoveRow(From, From < To ? To - 1 : To);
      ++_ExprRevision;
    }
  }
  Repaint();
  _DraggedItem = QPersistentModelIndex();
}

// ---- context menu ----

void CWatchWindow::OnContextMenuRequested(QPoint Pos) {
  QPoint Global = GetTreeView() ? GetTreeView()->viewport()->mapToGlobal(Pos) : mapToGlobal(Pos);
  if (ContextMenu != nullptr) {
    ContextMenu->exec(Global);
    return;
  }
  CPopupMenu Menu(this);
  const QModelIndex Current = MapToModel(GetCurrentIndex(0));
  if (Current.isValid()) {
    if (!Current.parent().isValid()) Menu.addAction(pActionRemove);
    AddMenuSeparator(&Menu, QString());
  }
  AddMenuSeparator(&Menu, QString());
  if (!Current.isValid()) {
    AddDisplayAllAsMenu(&Menu);
  } else {
    AddContextMenuItems(Pos, &Menu);
    AddRefreshRateMenu(&Menu, Current);
    AddMemZoneMenu(&Menu, Current);
  }
  AddMenuSeparator(&Menu, QString());
  Menu.addAction(_Form.pAdd);
  Menu.addAction(_Form.pClear);
  AddExpandActions(&Menu);
  AddMenuSeparator(&Menu, QString());
  Menu.addAction(pActionShowMemberFuncs);
  Menu.addActions(GetContextMenuActions());
  PreparePopupMenu();
  Menu.exec(Global);
}

QList<QAction*> CWatchWindow::GetContextMenuActions() {
  QList<QAction*> List = CSymbolsWindow::GetContextMenuActions();
  List.append(_Form.pExport);
  return List;
}

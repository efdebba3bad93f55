// The console window: construction and form, the sinks it installs, text from any thread, the
// slots of the window, the context menu and the command line.
#include "gui/windows/console/CConsoleWindow.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QScrollBar>
#include <QVBoxLayout>
#include <atomic>
#include <mutex>

#include "core/appsettings.h"
#include "core/hostif.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/framework/CBeforePaint.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/viewerform.h"
#include "gui/widgets/drawing.h"
#include "gui/windows/console/CConsoleWindow_priv.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "script/cmdecho.h"

namespace {

enum : int {
  ACTION_ID_EDIT_COPY = ACTION_ID("Edit.Copy"),
  ACTION_ID_EDIT_SELECT_ALL = ACTION_ID("Edit.SelectAll"),
  LEFT_MARGIN = 2,  // pixels left of the text
  // OnCommandEntered trims to this size before it prepends the new command, so the list holds up
  // to 11 entries: ten older ones and the new one.
  MAX_HISTORY = 10, // entries kept behind a new command
};

const char* const _sHistoryKey = "CommandHistory"; // settings key of the command history

// The console, guarded so that a thread adding text never meets one being destroyed.
std::recursive_mutex _InstanceLock;
// Written only under _InstanceLock. AddText holds that lock while it uses the pointer, and the
// lock is recursive, so a thread that already holds it can enter AddText again without blocking
// itself.
std::atomic<CConsoleWindow*> _pInstance{nullptr};

// The sinks installed while the console exists.
void _LogSink(const QString& Text, I32 Class) {
  CConsoleWindow::AddText(Text, Class);
}

void _PrintCommandDisabled(const QString& Text) {
  if (CConsoleWindow* p = _pInstance.load()) p->PrintCommandDisabled(Text);
}

// ACTION_SetHost is given the address of this object, so it has static storage and outlives the
// window.
const ACTION_HOST _Host = {&_PrintCommandDisabled};

// An action of the form.
QAction* _NewAction(QWidget* pParent, const char* sName, const char* sText, const char* sTip,
                    const char* sStatus) {
  QAction* pAction = new QAction(pParent);
  pAction->setObjectName(sName);
  pAction->setText(sText);
  pAction->setToolTip(sTip);
  pAction->setStatusTip(sStatus);
  return pAction;
}

} // namespace

//
// Construction
//

CConsoleWindow::CConsoleWindow(QWidget* pParent) : CWindow(pParent, "ConsoleWindow") {
  CHUNKBUF_Init(&_Lines, CONSOLE_CHUNK_SIZE, sizeof(CONSOLE_LINE), nullptr);
  // Runs ahead of a repaint and ends the turn early when lines are stored but not shown, or texts
  // are still pending. The queued _EndTurn still arrives afterwards and does little more than
  // reset its flag if nothing was added in between.
  _pShowBeforePaint = new CBeforePaint(this, [this] {
    if (_ShowPending || _HasPending.load()) _EndTurn();
  });
  _BuildForm();
  ACTION_LinkWidgetActions(this);
  setFocusProxy(_Con.pLineEdit);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          &CConsoleWindow::OnContextMenuRequested);
  QFont Font = GetAppFont(FONT_APP_MONO);
  _Con.pTextViewer->SetFont(Font);
  _Con.pTextViewer->SetLeftMargin(LEFT_MARGIN);
  VIEWERFORM_SetInputColor(_Con.pFrameLineEdit,
                           _Con.pFrameLineEdit->palette().color(QPalette::Base));
  // A shortcut limited to a widget and its children works only for widgets the action was added
  // to; being the action's parent is not enough.
  addAction(CWindow::_Form.pClear);
  addAction(_Con.pActionHelp);
  addAction(_Con.pActionShowTimestamps);
  // The viewer reads lines through these callbacks. GetLineCount stores pending texts first, so a
  // read can grow the store. _GetLineColors uses the timestamp length that _GetDisplayLine last
  // wrote into the record, so with timestamps on, a line's text has to be fetched before its
  // colours.
  _Con.pTextViewer->SetCallbacks(
      [this](int Line) { return _GetDisplayLine(Line); }, [this]() { return GetLineCount(); },
      [this](int Line, const QString& Text, QList<int>& Starts, QList<int>& Lengths,
             QList<QColor>& Colors) { _GetLineColors(Line, Text, Starts, Lengths, Colors); });
  ConnectAction(_Con.pActionHelp, this, &CConsoleWindow::OnActionHelpTriggered);
  ConnectAction(_Con.pActionShowTimestamps, this, &CConsoleWindow::OnActionShowTimestampsTriggered);
  connect(_Con.pLineEdit, &QLineEdit::returnPressed, this,
          [this]() { OnCommandEntered(_Con.pLineEdit->text()); });
  _Con.pLineEdit->installEventFilter(this);
  _Con.pTextViewer->GetCanvas()->installEventFilter(this);
  // A view at the end stays there when the range grows without a new line (the canvas got
  // lower: a dock edge moved, a layout restored), so the next lines are still followed.
  QScrollBar* pBar = _Con.pTextViewer->GetVerticalScrollBar();
  connect(pBar, &QScrollBar::valueChanged, this,
          [this, pBar](int Value) { _AtEnd = Value >= pBar->maximum(); });
  // _AtEnd still describes the old range here. With value and maximum both 100, a new maximum of
  // 150 moves the value to 150; a user who had scrolled up to 60 has _AtEnd false and stays at 60.
  connect(pBar, &QScrollBar::rangeChanged, this, [this, pBar](int, int Max) {
    if (_AtEnd && pBar->value() != Max) pBar->setValue(Max);
  });
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  // The console's own actions are echoed through these two connections. AddCommandListener refuses
  // the console itself, which would otherwise echo them twice.
  connect(this, &CWindow::ActionTriggered, &CMDECHO_OnActionTriggered);
  connect(this, &CWindow::ActionPerformed, &CMDECHO_OnActionPerformed);
  UpdateActions();
  _LoadCommandHistory();
  // Has to run before the instance is published below, because AddText on another thread reads
  // this clock for its timestamp as soon as it finds the pointer.
  _Clock.start();
  {
    std::lock_guard<std::recursive_mutex> Lock(_InstanceLock);
    _pInstance = this;
  }
  CMDECHO_SetLineSink(&CConsoleWindow::AddText);
  ACTION_SetHost(&_Host);
  CONSOLE_SetAddTextFunc(&_LogSink); // the console is ready: the log routes lines here
}

// The order matters: pending texts are stored while the log file is still open, then the file is
// closed, and the line texts are freed before the chunks that hold the pointers to them.
CConsoleWindow::~CConsoleWindow() {
  _SaveCommandHistory();
  {
    std::lock_guard<std::recursive_mutex> Lock(_InstanceLock);
    // Only the published console removes the sinks, so destroying another instance leaves those of
    // the current one in place.
    if (_pInstance == this) {
      // Cleared before the pending texts are stored: from here on AddText finds no console and
      // drops its text, even when called again from this thread, so nothing new joins the pending
      // list.
      _pInstance = nullptr;
      _StorePending(); // the texts added last reach the log file
      CONSOLE_SetAddTextFunc(nullptr);
      CMDECHO_SetLineSink(nullptr);
      ACTION_SetHost(nullptr);
    }
  }
  YFile::CloseLogFile(YFile::LOG_FILE_CONSOLE);
  _FreeLines();
  CHUNKBUF_Free(&_Lines);
}

void CConsoleWindow::AddCommandListener(CWindow* pWindow) {
  // A second registration would connect the signals again and echo each command twice.
  if (pWindow == nullptr || pWindow == this || _Listeners.contains(pWindow)) return;
  _Listeners.append(pWindow);
  // The console is given as context object although the target is a free function. This ties the
  // connection to the console's lifetime and lets RemoveCommandListener find it by receiver.
  connect(pWindow, &CWindow::ActionTriggered, this, &CMDECHO_OnActionTriggered);
  connect(pWindow, &CWindow::ActionPerformed, this, &CMDECHO_OnActionPerformed);
}

void CConsoleWindow::RemoveCommandListener(CWindow* pWindow) {
  if (pWindow == nullptr || !_Listeners.removeAll(pWindow)) return;
  // The null slot matches whatever connects this signal to the console; Qt cannot look up a
  // connection to a free function by its pointer.
  disconnect(pWindow, &CWindow::ActionTriggered, this, nullptr);
  disconnect(pWindow, &CWindow::ActionPerformed, this, nullptr);
}

void CConsoleWindow::_BuildForm() {
  _Con.pActionHelp = _NewAction(this, "actionConsoleHelp", "&List Commands", "List Commands",
                                "Display Command List");
  _Con.pActionHelp->setIcon(GetIcon("quill-help.png"));
  _Con.pActionHelp->setShortcut(QKeySequence(QString::fromUtf8("Alt+C, Alt+\u00DF")));
  _Con.pActionShowTimestamps = _NewAction(this, "actionConsoleShowTimestamps", "Ti&mestamps",
                                          "Show Timestamps", "Show Timestamps");
  _Con.pActionShowTimestamps->setCheckable(true);
  for (QAction* pAction : {_Con.pActionHelp, _Con.pActionShowTimestamps}) {
    // The default context would let these shortcuts act anywhere in the enclosing top-level
    // window; this one needs the focus in the console or one of its children.
    pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }

  const VIEWER_FORM Form = VIEWERFORM_Build(this, "horizontalLayout", "labelArrow");
  _Con.pCentralWidget = Form.pCentralWidget;
  _Con.pTextViewer = Form.pTextViewer;
  _Con.pFrameLineEdit = Form.pFrameLineEdit;
  _Con.pLabelArrow = Form.pArrow;
  _Con.pLineEdit = Form.pLineEdit;

  setCentralWidget(_Con.pCentralWidget);
  setFocusPolicy(Qt::StrongFocus);
}

// The constructor publishes the pointer itself, so nothing is assigned here. When the console
// exists already, pParent is ignored and the old parent stays.
CConsoleWindow* CConsoleWindow::CreateInstance(QWidget* pParent) {
  CConsoleWindow* p = _pInstance.load();
  return p != nullptr ? p : new CConsoleWindow(pParent);
}

CConsoleWindow* CConsoleWindow::GetInstance() {
  return _pInstance.load();
}

//
// Text from any thread
//

void CConsoleWindow::AddText(const QString& Text, int ColorID) {
  // Held until the text is queued, so the destructor cannot get past its own locked block while
  // another thread is still inside _AddPending.
  std::lock_guard<std::recursive_mutex> Lock(_InstanceLock);
  CConsoleWindow* p = _pInstance.load();
  if (p == nullptr) return;
  // An empty text only goes to the end.
  if (Text.isEmpty()) {
    // Called directly on the GUI thread and queued from any other, so the viewer is touched by the
    // GUI thread alone. The call goes by name and therefore needs ScrollToBottomLeft to stay a
    // slot.
    QMetaObject::invokeMethod(p, "ScrollToBottomLeft", Qt::AutoConnection);
    return;
  }
  p->_AddPending(Text, ColorID);
}

//
// Slots
//

void CConsoleWindow::Update() {
  _Con.pTextViewer->update();
  _Con.pTextViewer->GetCanvas()->update();
}

void CConsoleWindow::ScrollToBottomLeft() {
  _Con.pTextViewer->ScrollToBottomLeft();
}

void CConsoleWindow::SelectAll() {
  _Con.pTextViewer->SelectAll();
}

void CConsoleWindow::UnselectAll() {
  _Con.pTextViewer->ClearSelection();
}

void CConsoleWindow::CancelOperation() {
  UnselectAll();
}

bool CConsoleWindow::IsEscapeKeyOpActive() {
  return _Con.pTextViewer->HasSelection();
}

QString CConsoleWindow::GetSelectedText() {
  return _Con.pTextViewer->GetSelectedText();
}

void CConsoleWindow::SetFont(int FontID, QFont& Font) {
  if (FontID == FONT_APP_MONO) _Con.pTextViewer->SetFont(Font);
}

void CConsoleWindow::SetColor(int, QColor&) {} // colours are read from the table when drawing

void CConsoleWindow::OnVisibilityChanged(bool Visible) {
  if (Visible) {
    Update();
    ScrollToBottom();
  }
  CWindow::OnVisibilityChanged(Visible);
}

void CConsoleWindow::OnSysVarChanged(int VarID, I64 Value) {
  if (VarID == PREF_SHOW_TIMESTAMPS_CONSOLE) {
    UpdateActions();
    // Timestamps are joined to the text in _GetDisplayLine on each read, so a repaint is enough
    // and no stored line changes.
    Update();
  }
  CWindow::OnSysVarChanged(VarID, Value);
}

void CConsoleWindow::OnActionShowTimestampsTriggered() {
  // Qt toggles a checkable action before it reports the trigger, so isChecked is already the
  // wanted new state. UpdateActions then sets the check mark from the preference as it really
  // stands.
  ACTION_ExecEditPreference(PREF_SHOW_TIMESTAMPS_CONSOLE,
                            _Con.pActionShowTimestamps->isChecked() ? 1 : 0, true, true);
  UpdateActions();
  Update();
}

void CConsoleWindow::UpdateActions() {
  _Con.pActionShowTimestamps->setChecked(SYSVAR_GetInt(PREF_SHOW_TIMESTAMPS_CONSOLE) != 0);
  CWindow::UpdateActions();
}

//
// Context menu
//

QPoint CConsoleWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  if (pEvent->reason() == QContextMenuEvent::Mouse) return mapFromGlobal(pEvent->globalPos());
  CTextViewer* pViewer = _Con.pTextViewer;
  QWidget* pCanvas = pViewer->GetCanvas();
  if (pCanvas->hasFocus()) {
    // The cursor's corner as painted, kept inside the canvas when scrolled out of view.
    const int dx = pViewer->GetLeftMargin() - pViewer->GetHorizontalScrollBar()->value();
    const QPoint Corner = pViewer->GetCursorRect().bottomRight() + QPoint(dx, 0);
    // QRect's right edge is left plus width minus 1: a canvas 200 wide ends at 199, and the
    // adjustment makes 198 the largest x. The result thus passes the canvas test in
    // OnContextMenuRequested.
    const QRect Inside = pCanvas->rect().adjusted(0, 0, -1, -1);
    const QPoint Clamped(qBound(Inside.left(), Corner.x(), Inside.right()),
                         qBound(Inside.top(), Corner.y(), Inside.bottom()));
    return pCanvas->mapTo(this, Clamped);
  }
  if (_Con.pLineEdit->hasFocus()) {
    return _Con.pLineEdit->mapTo(
        this, _Con.pLineEdit->inputMethodQuery(Qt::ImCursorRectangle).toRect().bottomRight());
  }
  return QPoint(0, 0);
}

void CConsoleWindow::OnContextMenuRequested(QPoint Pos) {
  QWidget* pCanvas = _Con.pTextViewer->GetCanvas();
  // Pos is in window coordinates, so the canvas rectangle is mapped to the window first. A point
  // outside the canvas opens no menu.
  if (!QRect(pCanvas->mapTo(this, QPoint(0, 0)), pCanvas->size()).contains(Pos)) return;
  UpdateActions();
  CPopupMenu* pMenu = new CPopupMenu(this);
  for (int Id : {ACTION_ID_EDIT_COPY, ACTION_ID_EDIT_SELECT_ALL}) {
    if (QAction* pAction = ACTION_GetQAction(Id)) pMenu->addAction(pAction);
  }
  const QList<QAction*> aGroup = {CWindow::_Form.pClear, _Con.pActionHelp,
                                  _Con.pActionShowTimestamps, CWindow::_Form.pExport};
  for (QAction* pAction : aGroup) {
    AddMenuSeparator(pMenu, QString());
    pMenu->addAction(pAction);
  }
  ExecPopupMenu(pMenu, mapToGlobal(Pos));
  // The menu does not own the actions added to it, so they outlive it and can be added again next
  // time.
  delete pMenu;
}

// Sees the events of the canvas and the command line before they do; returning true keeps an event
// from reaching them.
bool CConsoleWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pEvent->type() == QEvent::ContextMenu &&
      (pWatched == _Con.pTextViewer->GetCanvas() || pWatched == _Con.pLineEdit)) {
    if (pWatched == _Con.pLineEdit &&
        static_cast<QContextMenuEvent*>(pEvent)->reason() == QContextMenuEvent::Mouse) {
      return CWindow::eventFilter(pWatched, pEvent); // the field's own edit menu
    }
    OnContextMenuRequested(GetContextMenuPos(static_cast<QContextMenuEvent*>(pEvent)));
    return true;
  }
  if (pWatched == _Con.pLineEdit && pEvent->type() == QEvent::KeyPress) {
    return OnInputFieldKeyPressed(static_cast<QKeyEvent*>(pEvent));
  }
  return CWindow::eventFilter(pWatched, pEvent);
}

//
// The command line
//

int CConsoleWindow::ExecuteCommand(QString Command) {
  return CMDECHO_ExecuteCommand(Command);
}

void CConsoleWindow::OnCommandEntered(QString Command) {
  _HistoryPos = -1;
  // A repeated command moves to the front instead of appearing twice.
  _CommandHistory.removeAll(Command);
  while (_CommandHistory.size() > MAX_HISTORY)
    _CommandHistory.removeLast();
  _CommandHistory.prepend(Command);
  _Con.pLineEdit->clear();
  if (Command.isEmpty()) {
    AddText(QString(), CONSOLE_CLASS_STANDARD); // scrolls to the bottom left
    return;
  }
  ExecuteCommand(Command);
}

bool CConsoleWindow::OnInputFieldKeyPressed(QKeyEvent* pEvent) {
  const int Count = _CommandHistory.size();
  switch (pEvent->key()) {
  case Qt::Key_Escape:
    _Con.pTextViewer->setFocus();
    return true;
  case Qt::Key_Up: // older, wrapping to the newest
    if (Count == 0) return false;
    // With three entries, repeated Up gives positions 0, 1, 2 and then 0 again, starting from -1.
    _HistoryPos = _HistoryPos < 0 || _HistoryPos + 1 >= Count ? 0 : _HistoryPos + 1;
    _Con.pLineEdit->setText(_CommandHistory[_HistoryPos]);
    return false;
  case Qt::Key_Down: // newer, wrapping to the oldest
    if (Count == 0) return false;
    // With three entries, repeated Down gives 2, 1, 0 and then 2 again; from -1 it starts at the
    // oldest.
    _HistoryPos = _HistoryPos > 0 && _HistoryPos < Count ? _HistoryPos - 1 : Count - 1;
    _Con.pLineEdit->setText(_CommandHistory[_HistoryPos]);
    return false;
  default:
    return false;
  }
}

void CConsoleWindow::_LoadCommandHistory() {
  // No stored history is an empty one (not a first entry "0").
  const QString Text = AppSettings::Value({"AppData", objectName()}, _sHistoryKey).toString();
  _CommandHistory = Text.split(QLatin1Char('#'), Qt::KeepEmptyParts);
  // Splitting an empty text yields one empty entry, which would otherwise count as a command when
  // browsing.
  _CommandHistory.removeAll(QString());
  _HistoryPos = -1;
}

void CConsoleWindow::_SaveCommandHistory() {
  // Newest first, joined with the same character at which _LoadCommandHistory splits; the two have
  // to change together.
  AppSettings::SetValue({"AppData", objectName()}, _sHistoryKey,
                        _CommandHistory.join(QLatin1Char('#')));
}

void CConsoleWindow::PrintCommandHelp() {
  CMDECHO_PrintCommandHelp();
}

void CConsoleWindow::PrintCommandDisabled(QString Text) {
  CMDECHO_PrintCommandDisabled(Text);
}

void CConsoleWindow::OnActionHelpTriggered() {
  ACTION_Trigger(ACTION_ID_HELP_COMMANDS);
}

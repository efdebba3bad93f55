// The terminal window: construction and form, the slots of the window, preferences and their
// actions, the context menu with its end-of-line sub-menu, and the reset separator.
#include "gui/windows/terminal/CTerminalWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/const.h"
#include "core/log.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/viewerform.h"
#include "gui/windows/terminal/CSemiHost.h"
#include "gui/windows/terminal/CSemihostSettingsDialog.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"

namespace {

// Builds the terminal window, a text viewer with an input field, and connects its actions, menus
// and target events. Clicks on the clear, echo and zero-terminate actions pass the new state to a
// preference action, while UpdateActions reads the system variables back into the check marks.
// Reset events clear the text or mark the reset in it, then go on to CWindow. Event filters bring
// the context menu of the viewer's canvas and the keys of the input field to the window. The first
// window built is the one GetInstance returns.
enum : int {
  ACTION_ID_EDIT_COPY = ACTION_ID("Edit.Copy"),
  ACTION_ID_EDIT_SELECT_ALL = ACTION_ID("Edit.SelectAll"),
  // UpdateActions walks every id from this one to ACTION_ID_LAST_TERMINAL, so whatever lies
  // between the two in the numbering is enabled and shown as well.
  ACTION_ID_FIRST_TERMINAL = ACTION_ID("actionTerminalEnableSWO"),
  ACTION_ID_LAST_TERMINAL = ACTION_ID("actionTerminalOpenSHSettingsDialog"),
  LEFT_MARGIN = 2,      // pixels left of the text
  TRACE_SOURCE_SWO = 3, // VAR_TRACE_SOURCE value of SWO
};

const char* const _sResetLine =
    "- - - - - - - - - - - - - - - - - TARGET RESET - - - - - - - - - - - - - - - - -";

// Set by the first window constructed and cleared by the destructor of that same window.
CTerminalWindow* _pInstance = nullptr;

// An action of the form: checkable ones carry a state, all work while the window has focus.
QAction* _NewAction(QWidget* pParent, const char* sName, const char* sText, const char* sTip,
                    bool Checkable) {
  QAction* pAction = new QAction(pParent);
  pAction->setObjectName(sName);
  pAction->setText(sText);
  pAction->setToolTip(sTip);
  pAction->setCheckable(Checkable);
  pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return pAction;
}

} // namespace

//
// Construction
//

CTerminalWindow::CTerminalWindow(QWidget* pParent) : CWindow(pParent, "TerminalWindow") {
  // The form comes first, because everything after it uses the widgets and actions stored in
  // _Term.
  _BuildForm();
  ACTION_LinkWidgetActions(this);
  // Focus given to the window goes to the input field, so the user can type at once.
  setFocusProxy(_Term.pLineEdit);
  VIEWERFORM_SetInputColor(_Term.pFrameLineEdit,
                           _Term.pFrameLineEdit->palette().color(QPalette::Base));
  QFont Font = GetAppFont(FONT_APP_MONO);
  _Term.pTextViewer->SetFont(Font);
  _Term.pTextViewer->SetLeftMargin(LEFT_MARGIN);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          &CTerminalWindow::OnContextMenuRequested);
  // A shortcut limited to a widget and its children works only for widgets that own the action in
  // their list, so the actions are added to the window and not just created with it as parent.
  addAction(CWindow::_Form.pClear);
  for (QAction* pAction :
       {_Term.pActionEnableSWO, _Term.pActionEnableQBX, _Term.pActionClearOnReset,
        _Term.pActionZeroTermInput, _Term.pActionEchoInput, _Term.pActionOpenSHSettings}) {
    addAction(pAction);
  }
  _InitStores();
  // The viewer fetches line texts, the line count and colors through these functions. They capture
  // this, so they must not be called once the window is gone.
  _Term.pTextViewer->SetCallbacks(
      [this](int Line) { return _GetLineText(Line); }, [this]() { return _GetLineCount(); },
      [this](int Line, const QString& Text, QList<int>& Starts, QList<int>& Lengths,
             QList<QColor>& Colors) { _GetLineColors(Line, Text, Starts, Lengths, Colors); });
  ConnectAction(_Term.pActionEnableSWO, this, &CTerminalWindow::OnActionEnableSWOTriggered);
  ConnectAction(_Term.pActionEnableQBX, this, &CTerminalWindow::OnActionEnableQBXTriggered);
  ConnectAction(_Term.pActionClearOnReset, this, &CTerminalWindow::OnActionClearOnResetTriggered);
  ConnectAction(_Term.pActionZeroTermInput, this, &CTerminalWindow::OnActionZeroTermInputTriggered);
  ConnectAction(_Term.pActionEchoInput, this, &CTerminalWindow::OnActionEchoInputTriggered);
  ConnectAction(_Term.pActionOpenSHSettings, this,
                &CTerminalWindow::OnActionOpenSHSettingsDialogTriggered);
  // This filter and the one on the canvas below both end up in eventFilter, which tells them apart
  // by the watched object.
  _Term.pLineEdit->installEventFilter(this);
  connect(this, &CTerminalWindow::TextEntered, this, &CTerminalWindow::OnTextEntered);
  _Term.pTextViewer->GetCanvas()->installEventFilter(this);
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  UpdateActions();
  // A further window does not replace the registered one.
  if (_pInstance == nullptr) _pInstance = this;
}

CTerminalWindow::~CTerminalWindow() {
  YFile::CloseLogFile(YFile::LOG_FILE_TERMINAL);
  _FreeStores();
  // Only the registered window clears the pointer; destroying another one leaves GetInstance as it
  // was.
  if (_pInstance == this) _pInstance = nullptr;
}

void CTerminalWindow::_BuildForm() {
  _Term.pActionEnableSWO =
      _NewAction(this, "actionTerminalEnableSWO", "Capture S&WO", "Capture SWO Data", true);
  _Term.pActionEnableQBX =
      _NewAction(this, "actionTerminalEnableQBX", "Capture Q&BX", "Capture Output via QBX", true);
  _Term.pActionClearOnReset =
      _NewAction(this, "actionTerminalClearOnReset", "Clear On &Reset", "Clear On Reset", true);
  _Term.pActionZeroTermInput = _NewAction(this, "actionTerminalZeroTermInput",
                                          "&Zero-Terminate Input", "Zero-Terminate Input", true);
  _Term.pActionEchoInput =
      _NewAction(this, "actionTerminalEchoInput", "&Echo Input", "Echo Input", true);
  _Term.pActionOpenSHSettings =
      _NewAction(this, "actionTerminalOpenSHSettingsDialog", "&Semihosting Settings...",
                 "Semihosting Settings...", false);

  // The viewer and input field come from a shared form builder; _Term only copies the pointers so
  // that the rest of the class finds them in one place.
  const VIEWER_FORM Form = VIEWERFORM_Build(this, "horizontalLayout_2", "label");
  _Term.pCentralWidget = Form.pCentralWidget;
  _Term.pTextViewer = Form.pTextViewer;
  _Term.pFrameLineEdit = Form.pFrameLineEdit;
  _Term.pLabel = Form.pArrow;
  _Term.pLineEdit = Form.pLineEdit;

  setCentralWidget(_Term.pCentralWidget);
  setFocusPolicy(Qt::StrongFocus);
}

CTerminalWindow* CTerminalWindow::GetInstance(QWidget* pParent) {
  // The constructor registers the new window in _pInstance itself, so nothing is assigned here.
  // pParent matters only when a window is created.
  return _pInstance != nullptr ? _pInstance : new CTerminalWindow(pParent);
}

CTerminalWindow* CTerminalWindow::GetIfCreated() {
  return _pInstance;
}

//
// Slots
//

void CTerminalWindow::ClearSelection() {
  CTextViewer* pViewer = _Term.pTextViewer;
  // The cursor is set to the position it already has, so clearing the selection does not move it.
  pViewer->SetCursorPosition(pViewer->GetCursorPosition(), false);
  pViewer->GetCanvas()->update();
}

void CTerminalWindow::SelectAll() {
  _Term.pTextViewer->SelectAll();
}

void CTerminalWindow::UnselectAll() {
  ClearSelection();
}

QString CTerminalWindow::GetSelectedText() {
  return _Term.pTextViewer->GetSelectedText();
}

void CTerminalWindow::SetFont(int FontID, QFont& Font) {
  // The viewer follows the monospaced application font only; changes of other fonts are ignored.
  if (FontID == FONT_APP_MONO) _Term.pTextViewer->SetFont(Font);
}

void CTerminalWindow::SetSuppressControlCharacters(bool Suppress) {
  ACTION_ExecEditPreference(PREF_TERMINAL_NO_CONTROL_CHARS, Suppress ? 1 : 0, true, true);
  UpdateActions();
}

void CTerminalWindow::SetPreference(int SysVarID, I64 Value) {
  switch (SysVarID) {
  case PREF_RESET_DIALOG_DNSA:
    // "no" asks for no reset.
    if (_GuiInitComplete && Value != 0) CSemiHost::GetInstance()->ResetFileOpPermissions();
    break;
  case PREF_TERMINAL_CLEAR_ON_RESET:
    UpdateActions();
    break;
  case PREF_TERMINAL_NO_CONTROL_CHARS:
    LOG_Info(Value != 0 ? QStringLiteral("Disabled output of control characters")
                        : QStringLiteral("Enabled output of control characters"));
    UpdateActions();
    break;
  default:
    break;
  }
}

void CTerminalWindow::OnSysVarChanged(int VarID, I64 Value) {
  if (VarID == VAR_QBX_ENABLED) UpdateActions();
  CWindow::OnSysVarChanged(VarID, Value);
}

void CTerminalWindow::OnActionClearOnResetTriggered() {
  // Qt toggles a checkable action before it emits triggered, so isChecked is already the new
  // state: a click on an unchecked entry stores 1.
  ACTION_ExecEditPreference(PREF_TERMINAL_CLEAR_ON_RESET,
                            _Term.pActionClearOnReset->isChecked() ? 1 : 0, true, true);
}

void CTerminalWindow::OnActionEchoInputTriggered() {
  ACTION_ExecEditPreference(PREF_TERMINAL_ECHO_INPUT, _Term.pActionEchoInput->isChecked() ? 1 : 0,
                            true, true);
}

void CTerminalWindow::OnActionZeroTermInputTriggered() {
  ACTION_ExecEditPreference(PREF_TERMINAL_ZERO_TERM_INPUT,
                            _Term.pActionZeroTermInput->isChecked() ? 1 : 0, true, true);
}

void CTerminalWindow::OnActionOpenSHSettingsDialogTriggered() {
  CSemiHost::GetInstance()->ShowSettingsDialog();
}

void CTerminalWindow::OnEndOfLineMenuActionTriggered(QAction* pAction) {
  // The data is the entry's index from _AddEndOfLineMenu, so choosing "Unix format (LF)" stores 1.
  ACTION_ExecEditPreference(PREF_TERMINAL_EOL_FORMAT, pAction->data().toInt(), true, true);
}

// The framework hides the content of an empty window; the terminal's input field must stay.
void CTerminalWindow::OnContentChanged() {
  if (centralWidget() != nullptr) centralWidget()->show();
  UpdateActions();
}

void CTerminalWindow::OnGuiInitComplete() {
  // From here on SetPreference acts on PREF_RESET_DIALOG_DNSA.
  _GuiInitComplete = true;
}

void CTerminalWindow::UpdateActions() {
  // The SWO mark has no preference of its own: it is set only while the trace source is SWO, and
  // any other source clears it.
  _Term.pActionEnableSWO->setChecked(SYSVAR_GetInt(VAR_TRACE_SOURCE) == TRACE_SOURCE_SWO);
  _Term.pActionEnableQBX->setChecked(SYSVAR_GetInt(VAR_QBX_ENABLED) != 0);
  _Term.pActionClearOnReset->setChecked(SYSVAR_GetInt(PREF_TERMINAL_CLEAR_ON_RESET) != 0);
  _Term.pActionZeroTermInput->setChecked(SYSVAR_GetInt(PREF_TERMINAL_ZERO_TERM_INPUT) != 0);
  _Term.pActionEchoInput->setChecked(SYSVAR_GetInt(PREF_TERMINAL_ECHO_INPUT) != 0);
  for (int Id = ACTION_ID_FIRST_TERMINAL; Id <= ACTION_ID_LAST_TERMINAL; Id++) {
    ACTION_SetEnabled(Id, true);
    // An id may have no QAction, so the pointer is checked before use.
    if (QAction* pAction = ACTION_GetQAction(Id)) pAction->setVisible(true);
  }
  CWindow::UpdateActions();
}

//
// Target events
//

void CTerminalWindow::_MarkReset(U64 PC) {
  // The reset PC is recorded first, so it is kept on both paths, also when the text is cleared and
  // no separator is written.
  _ResetPC = PC;
  if (_Term.pActionClearOnReset->isChecked()) {
    Clear();
    return;
  }
  // The leading newline ends a line the target left unfinished, so the separator starts on its own
  // line; the trailing one keeps later output off it.
  AddText(QStringLiteral("\n"));
  AddText(QString::fromLatin1(_sResetLine));
  AddText(QStringLiteral("\n"));
}

void CTerminalWindow::OnDeviceResetDone(U64 NewPC, I32 ResetMode) {
  // With clear-on-reset checked, every reset mode clears the text. Without it, only RM_RESET_HALT
  // writes the separator, and the other modes just record the PC.
  if (_Term.pActionClearOnReset->isChecked() || ResetMode == RM_RESET_HALT) {
    _MarkReset(NewPC);
  } else {
    _ResetPC = NewPC;
  }
  _UpdateSWOCapture();
  CWindow::OnDeviceResetDone(NewPC, ResetMode);
}

void CTerminalWindow::OnRunToSymbolDone(U64 PC) {
  // No mode is checked here, unlike in OnDeviceResetDone: reaching the symbol always clears the
  // text or writes the separator.
  _MarkReset(PC);
  CWindow::OnRunToSymbolDone(PC);
}

void CTerminalWindow::OnDeviceConnectDone(I32 ConnectMode) {
  if (_Term.pActionClearOnReset->isChecked()) Clear();
  _UpdateQBXCapture();
  // Only an attach starts polling at this point; the other connect modes skip it.
  if (ConnectMode == CM_ATTACH) _StartPolling();
  CWindow::OnDeviceConnectDone(ConnectMode);
  UpdateActions();
}

//
// Context menu
//

QPoint CTerminalWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  // The result is in window coordinates in each branch, as OnContextMenuRequested expects. A mouse
  // request uses the pointer position, while a keyboard request is placed at the text cursor of
  // the widget that has the focus.
  if (pEvent->reason() == QContextMenuEvent::Mouse) return mapFromGlobal(pEvent->globalPos());
  CTextViewer* pViewer = _Term.pTextViewer;
  if (pViewer->GetCanvas()->hasFocus()) {
    // The cursor rectangle is relative to the viewer, so the viewer's offset in the window is
    // added: a corner at (50, 30) in a viewer at (0, 20) gives (50, 50).
    return pViewer->GetCursorRect().bottomRight() + pViewer->mapTo(this, QPoint(0, 0));
  }
  if (_Term.pLineEdit->hasFocus()) {
    return _Term.pLineEdit->inputMethodQuery(Qt::ImCursorRectangle).toRect().topLeft() +
           _Term.pFrameLineEdit->mapTo(this, QPoint(0, 0));
  }
  return QPoint(0, 0);
}

QMenu* CTerminalWindow::_AddEndOfLineMenu(QWidget* pParent) {
  QMenu* pMenu = new QMenu(QStringLiteral("End Of &Line Input"), pParent);
  pMenu->setObjectName("menuEndOfLine");
  // The position in this list is the value stored in the preference, 0 for CR+LF up to 3 for none,
  // so reordering the names would change the meaning of saved settings.
  const QStringList Names = {"Windows format (CR+LF)", "Unix format (LF)", "Mac format (CR)",
                             "None"};
  const I64 Current = SYSVAR_GetInt(PREF_TERMINAL_EOL_FORMAT);
  for (int i = 0; i < Names.size(); i++) {
    QAction* pAction = pMenu->addAction(Names[i]);
    pAction->setCheckable(true);
    // A stored value outside 0 to 3 leaves every entry unchecked.
    pAction->setChecked(i == Current);
    pAction->setData(i);
  }
  connect(pMenu, &QMenu::triggered, this, &CTerminalWindow::OnEndOfLineMenuActionTriggered);
  return pMenu;
}

void CTerminalWindow::OnContextMenuRequested(QPoint WindowPos) {
  QWidget* pCanvas = _Term.pTextViewer->GetCanvas();
  // The canvas rectangle is moved into window coordinates before the test. A request outside the
  // text area, such as one on the input field, opens no menu here.
  if (!QRect(pCanvas->mapTo(this, QPoint(0, 0)), pCanvas->size()).contains(WindowPos)) return;
  // The check marks are refreshed first, so the menu shows the current system variables.
  UpdateActions();
  CPopupMenu* pMenu = new CPopupMenu(this);
  for (int Id : {ACTION_ID_EDIT_COPY, ACTION_ID_EDIT_SELECT_ALL}) {
    if (QAction* pAction = ACTION_GetQAction(Id)) pMenu->addAction(pAction);
  }
  AddMenuSeparator(pMenu, QString());
  pMenu->addAction(CWindow::_Form.pClear);
  pMenu->addAction(_Term.pActionClearOnReset);
  AddMenuSeparator(pMenu, QString());
  pMenu->addAction(_Term.pActionEnableQBX);
  pMenu->addAction(_Term.pActionEnableSWO);
  AddMenuSeparator(pMenu, QString());
  pMenu->addAction(_Term.pActionZeroTermInput);
  pMenu->addAction(_Term.pActionEchoInput);
  pMenu->addMenu(_AddEndOfLineMenu(pMenu));
  AddMenuSeparator(pMenu, QString());
  pMenu->addAction(_Term.pActionOpenSHSettings);
  AddMenuSeparator(pMenu, QString());
  pMenu->addAction(CWindow::_Form.pExport);
  ExecPopupMenu(pMenu, mapToGlobal(WindowPos));
  // The menu is built anew for each request. Deleting it also deletes the end-of-line sub-menu,
  // its child, while the window's own actions were only listed in it and live on.
  delete pMenu;
}

bool CTerminalWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pEvent->type() == QEvent::ContextMenu && pWatched == _Term.pTextViewer->GetCanvas()) {
    OnContextMenuRequested(GetContextMenuPos(static_cast<QContextMenuEvent*>(pEvent)));
    // Returning true ends the event here, so the canvas does not handle the same request again.
    return true;
  }
  if (pEvent->type() == QEvent::KeyPress && pWatched == _Term.pLineEdit) {
    // The handler's result decides whether the input field still sees the key: true swallows it,
    // false lets the field process it as usual.
    return OnInputFieldKeyPressed(static_cast<QKeyEvent*>(pEvent));
  }
  return CWindow::eventFilter(pWatched, pEvent);
}

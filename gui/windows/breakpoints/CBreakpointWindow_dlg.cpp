// The breakpoint window's set and edit dialogs: each prepares its dialog from the current
// record, and turns the result into one Break or Trace command run through the registry (so it
// is echoed in the console), the breakpoint edit also into the edit of the stored record.
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtMath>
#include <QPushButton>
#include <QRadioButton>

#include "core/coreif.h"
#include "core/strconv.h"
#include "device/CDevice.h"
#include "gui/widgets/CInputDialog.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/breakpoints/CBreakpointDialog.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/breakpoints/CTracepointDialog.h"
#include "gui/windows/breakpoints/CWatchpointDialog.h"
#include "gui/windows/breakpoints/tprec.h"
#include "gui/windows/breakpoints/wprec.h"
#include "script/action.h"

namespace {

const char _sSetHelp[] = "Address:      \t\te.g.  0x80000000\nSource Line:  \t\te.g.  main.cpp:20\n"
                         "Symbol Name:  \te.g.  main\n";

// The help's lines stand whole, each on its own line: no wrapping, the box as wide as its
// widest line.
void _FitHelpLines(QPlainTextEdit* pHelp) {
  pHelp->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The help aligns its examples with tabs, so the text is measured with tabs expanded at the
  // box's own tab stop. Font metrics take that distance in whole pixels, hence the rounding.
  const QSize Text = pHelp->fontMetrics().size(Qt::TextExpandTabs, pHelp->toPlainText(),
                                               qRound(pHelp->tabStopDistance()));
  // The document margin and the frame lie on both sides and are doubled; the contents margins are
  // given per side and are added one by one.
  const int Margins = 2 * qCeil(pHelp->document()->documentMargin()) + 2 * pHelp->frameWidth() +
                      pHelp->contentsMargins().left() + pHelp->contentsMargins().right();
  // One average character of slack absorbs the rounding above. Setting the minimum width still
  // lets the user widen the dialog.
  pHelp->setMinimumWidth(Text.width() + Margins + pHelp->fontMetrics().averageCharWidth());
}

int _Id(const char* sName) {
  return ACTION_FindByCommandName(QLatin1String(sName));
}

// Tells whether the text reads as a base-16 number; the number itself is dropped. The set dialog
// uses the answer to choose between the address commands and the source commands.
bool _IsHex(const QString& Text) {
  bool Ok = false;
  StrConv::StrToInt(Text, 16, &Ok);
  return Ok;
}

// "0x" and the address with the core's digits; "0x" and the fewest digits for a value.
QString _FullHex(U64 Value) {
  // Two digits per address byte: with a CodeAddrSize of 4 the address gets 8 digits.
  return StrConv::HexToStr(Value, 2 * Core::Info.CodeAddrSize, true, false, false);
}
QString _MinHex(U64 Value) {
  return StrConv::HexToStr(Value, 0, true, false, false);
}

// The spelling Trace.SetPoint takes as its first argument. An operation that is neither start nor
// stop gives an empty string.
QString _TPOpName(U8 Op) {
  if (Op == TP_OP_START_TRACE) return QStringLiteral("TP_OP_START_TRACE");
  if (Op == TP_OP_STOP_TRACE) return QStringLiteral("TP_OP_STOP_TRACE");
  return QString();
}

} // namespace

//
// Set or clear a breakpoint by a typed location
//

// A breakpoint at the address that is not off is cleared by accepting; OK says so.
bool CBreakpointWindow::_DialogClears(U64 Addr) const {
  // A disabled breakpoint counts as present too, so accepting clears it and does not enable it.
  // The OK label and the command run afterwards both ask here, which keeps them in agreement.
  return GetBPByAddr(Addr).State != BP_STATE_OFF;
}

void CBreakpointWindow::OnActionSetDialogTriggeredBP() {
  CInputDialog* pDialog = new CInputDialog(this);
  connect(pDialog, &CInputDialog::TextValueChanged, this,
          &CBreakpointWindow::OnInputDialogValueChanged);
  pDialog->SetTitleFromActionText(QStringLiteral("Set/Clear Breakpoint"));
  pDialog->pGroupBox->setTitle(QStringLiteral("Location:"));
  pDialog->pTextEdit->setPlainText(QLatin1String(_sSetHelp));
  pDialog->pTextEdit->setReadOnly(true);
  _FitHelpLines(pDialog->pTextEdit);
  pDialog->pFrameTextEdit->show();
  pDialog->pLineEdit->setText(LastDialogInput);
  // Called directly so that OK is right from the start, without relying on a change signal from
  // the line above: an empty last input put into an empty field changes nothing.
  _UpdateSetDialogOk(pDialog, LastDialogInput);
  pDialog->setWindowIcon(GetIcon(QStringLiteral("breakpoint-16-plus-saturate.png")));
  CenterOnParent(pDialog);
  const QString Text = pDialog->GetText();
  // The slot must not be reached by a signal sent while the dialog is being destroyed.
  disconnect(pDialog, nullptr, this, nullptr);
  delete pDialog;
  const U64 Addr = GetAddrFromText(Text);
  // Leaving before the next line keeps the previous input as the default when the text is null or
  // names no address.
  if (Text.isNull() || Addr == ~0ULL) return;
  LastDialogInput = Text;
  emit InstSelected(Addr);
  const bool Hex = _IsHex(Text);
  // The text's form picks the command pair, the breakpoint at the resolved address picks set or
  // clear. With nothing set there, main.cpp:20 runs Break.SetOnSrc; accepted again once that
  // breakpoint is on, it runs Break.ClearOnSrc.
  const char* sName = _DialogClears(Addr) ? (Hex ? "Break.Clear" : "Break.ClearOnSrc")
                                          : (Hex ? "Break.Set" : "Break.SetOnSrc");
  ACTION_Execute(_Id(sName), Text);
}

void CBreakpointWindow::OnInputDialogValueChanged(const QString& Text) {
  // The sender identifies the dialog whose text changed. Called outside a signal there is no
  // sender, the cast gives null and nothing happens.
  CInputDialog* pDialog = qobject_cast<CInputDialog*>(sender());
  if (pDialog != nullptr) _UpdateSetDialogOk(pDialog, Text);
}

void CBreakpointWindow::_UpdateSetDialogOk(CInputDialog* pDialog, const QString& Text) {
  QDialogButtonBox* pBox = CDialog::GetButtonBox(pDialog);
  QPushButton* pOk = pBox != nullptr ? pBox->button(QDialogButtonBox::Ok) : nullptr;
  if (pOk == nullptr) return;
  const U64 Addr = GetAddrFromText(Text);
  pOk->setEnabled(Addr != ~0ULL);
  // The all-ones test comes first so that no breakpoint is looked up for an unresolved text; OK
  // then reads "Set" and is greyed out.
  pOk->setText(Addr != ~0ULL && _DialogClears(Addr) ? QStringLiteral("Clear")
                                                    : QStringLiteral("Set"));
}

//
// Tracepoints
//

void CBreakpointWindow::OnActionSetDialogTriggeredTP() {
  CTracepointDialog* pDialog = new CTracepointDialog(GetMainWindowWidget());
  connect(pDialog->pButtonBox, &QDialogButtonBox::clicked, pDialog,
          &CTracepointDialog::OnButtonClicked);
  // An operation other than start preselects Stop.
  const bool Start = CurrentTP.Op == TP_OP_START_TRACE;
  pDialog->pRadioButtonStart->setChecked(Start);
  pDialog->pRadioButtonStop->setChecked(!Start);
  pDialog->pLineEditLocation->setText(TP_HoldsSomething(CurrentTP) ? TP_GetLocationText(CurrentTP)
                                                                   : QString());
  CenterOnParent(pDialog);
  const int Result = pDialog->exec();
  // The record and the typed text are read even after a cancel, because the dialog is deleted
  // before the result is examined.
  const TP t = pDialog->GetTracepoint();
  const QString Typed = pDialog->pLineEditLocation->text();
  delete pDialog;
  if (Result != QDialog::Accepted) return;
  // A text naming nothing goes to the command as typed, which refuses it; the empty record's
  // own text would name the address all ones of 32 bits.
  const QString Text = TP_HoldsSomething(t) ? TP_GetLocationText(t) : Typed;
  // This is the same field the breakpoint dialog fills its input from, so a tracepoint location
  // becomes the next default there.
  LastDialogInput = Text;
  emit InstSelected(t.Addr);
  TP OnDevice = TP_Empty();
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice != nullptr && t.Addr != ~0ULL) pDevice->GetTracepoint(t.Addr, &OnDevice);
  // A tracepoint present at the address, enabled or disabled, is cleared whichever operation was
  // picked. Otherwise the chosen operation and the location are set.
  if (OnDevice.Addr == t.Addr && OnDevice.State != 0) {
    ACTION_Execute(_Id("Trace.ClearPoint"), Text);
  } else {
    ACTION_Execute(_Id("Trace.SetPoint"), _TPOpName(t.Op), Text);
  }
}

//
// Data breakpoints
//

void CBreakpointWindow::OnActionSetTriggeredWP() {
  OnActionSetDialogTriggeredWP();
}

void CBreakpointWindow::OnActionSetDialogTriggeredWP() {
  // The dialog writes an accepted record back through its reference; working on a copy leaves
  // CurrentWP as the selection made it.
  CWatchpoint w = CurrentWP;
  ShowWatchpointDialog(GetMainWindowWidget(), w, false);
}

void CBreakpointWindow::OnActionEditDialogTriggeredWP() {
  CWatchpoint w = CurrentWP;
  ShowWatchpointDialog(GetMainWindowWidget(), w, true);
}

// Record is both input and output: it fills the dialog and is overwritten only on acceptance. Edit
// changes the dialog's mode and the command name, while the arguments are built the same way.
void CBreakpointWindow::ShowWatchpointDialog(QWidget* pParent, CWatchpoint& Record, bool Edit) {
  CWatchpointDialog* pDialog = new CWatchpointDialog(pParent);
  pDialog->SetWatchpoint(Record);
  pDialog->SetEditMode(Edit ? 1 : 0);
  pDialog->exec();
  // The return value of exec is ignored; a result of 1 from the dialog itself means accepted.
  const bool Accepted = pDialog->GetResult() == 1;
  const bool Manual = pDialog->pRadioButtonManual->isChecked();
  const CWatchpoint w = pDialog->GetWatchpoint();
  delete pDialog;
  if (!Accepted) return;
  Record = w;
  const QString Type = QLatin1String(CONST_GetAccessTypeName((I32)w.AccessType));
  const QString Size = QLatin1String(CONST_GetAccessWidthName((I32)w.AccessSize));
  // A manual entry is named by address and address mask, the other kind by its symbol text, with
  // no address passed. A value of 16 goes out as 0x10 in both forms.
  if (Manual) {
    ACTION_Execute(_Id(Edit ? "Break.EditOnData" : "Break.SetOnData"), _FullHex(w.Addr),
                   _FullHex(w.AddrMask), Type, Size, _MinHex(w.Value), _MinHex(w.ValueMask));
  } else {
    ACTION_Execute(_Id(Edit ? "Break.EditOnSymbol" : "Break.SetOnSymbol"), WP_GetSymbol(w), Type,
                   Size, _MinHex(w.Value), _MinHex(w.ValueMask));
  }
}

//
// Breakpoint properties
//

void CBreakpointWindow::OnActionEditDialogTriggeredBP() {
  ShowBreakpointEditDialog();
}

void CBreakpointWindow::ShowBreakpointEditDialog() {
  CBreakpointDialog* pDialog = new CBreakpointDialog(GetMainWindowWidget());
  pDialog->SetBreakpoint(CurrentBP);
  pDialog->exec();
  const bool Accepted = pDialog->GetResult() == 1;
  const CBreakpoint e = pDialog->GetBreakpoint();
  delete pDialog;
  if (!Accepted) return;
  // State and permitted type are applied first, and only where they differ from what is set, so
  // changing just a message schedules no set job. A valid source location takes precedence over
  // the address.
  if (e.Loc.IsValid()) {
    if (!IsBPOnSrcLoc(e.Loc, e.State, e.PermittedImpl))
      SetBPOnSrcLoc(e.Loc, e.State, e.PermittedImpl);
  } else if (!IsBPOnAddr(e.Addr, e.State, e.PermittedImpl)) {
    SetBPOnAddrAsync(e.Addr, e.State, e.PermittedImpl);
  }
  const QString Loc = e.GetFullLocationText();
  const int Id = _Id("Break.Edit");
  // The arguments are stored with the action and read when it is triggered, so they must be set
  // before ACTION_Trigger.
  ACTION_SetArgVariants(Id, Loc, e.Condition, e.TriggerOnChange, e.SkipCount, e.TaskName,
                        e.ConsoleMsg, e.PopupMsg);
  ACTION_Trigger(Id);
  if (!e.ScriptCallback.isEmpty()) ACTION_Execute(_Id("Break.SetCommand"), Loc, e.ScriptCallback);
  // The whole record goes to the model. An emptied script runs no Break.SetCommand above, so this
  // call is its way into the stored record.
  EditBP(e);
}

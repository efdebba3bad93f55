// The source window's commands on the cursor line (run to the cursor, set the next statement or
// PC, break when a symbol changes, show a line, open the include or header file) and the states
// of its execution, expansion, include-file and code-profile actions. None of them talks to the
// target: each runs a script command through the command registry, whose handler schedules the
// device work.
#include <QGroupBox>
#include <QLineEdit>

#include <QFileInfo>
#include <QRegularExpression>

#include "core/const.h"
#include "core/coreif.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "gui/framework/sharedact.h"
#include "gui/widgets/CInputDialog.h"
#include "gui/windows/breakpoints/wprec.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/symbols/CSymbolsWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

// Command ids of the action table.
enum : int {
  CMD_SET_NEXT_PC = ACTION_ID("Debug.SetNextPC"),
  CMD_SET_NEXT_STMNT = ACTION_ID("Debug.SetNextStatement"),
  CMD_RUN_TO = ACTION_ID("Debug.RunTo"),
  CMD_SHOW_LINE = ACTION_ID("Show.Line"),
  CMD_BREAK_SET_ON_SYMBOL = ACTION_ID("Break.SetOnSymbol"),
  CMD_SRC_SET_NEXT_STMNT = ACTION_ID("actionSrcSetNextStmnt"),
  CMD_SRC_SET_NEXT_PC = ACTION_ID("actionSrcSetNextPC"),
  CMD_SRC_EXPAND_LINE = ACTION_ID("actionSrcExpandLine"),
  CMD_SRC_COLLAPSE_LINE = ACTION_ID("actionSrcCollapseLine"),
  CMD_SRC_BREAK_ON_CHANGE = ACTION_ID("Break.OnChange"),
  CMD_SRC_OPEN_INCLUDE_FILE = ACTION_ID("Source.OpenIncludeFile"),
};

// When an action that acts on the symbol text at the cursor shows.
enum SYM_ACTION_SHOWS : int {
  SYM_SHOWS_WITH_TEXT,    // there is a text
  SYM_SHOWS_WITH_ADDR,    // the cursor's line has an address; its argument is that address
  SYM_SHOWS_POINTER_LIKE, // the text gives an address: no symbol, or a pointer
  SYM_SHOWS_SAMPLEABLE,   // the data sampling can sample the text (every text before start-up)
};

// The actions on the symbol text at the cursor, each with when it shows; all are enabled, and
// all but Show.Disassembly take the text as their one argument.
const struct {
  int Id;                 // command id
  SYM_ACTION_SHOWS Shows; // when it shows
} s_aSymbolActions[] = {
    {ACTION_ID("DataGraph.Add"), SYM_SHOWS_SAMPLEABLE},
    {ACTION_ID("Watch.Add"), SYM_SHOWS_WITH_TEXT},
    {ACTION_ID("Watch.Quick"), SYM_SHOWS_WITH_TEXT},
    {ACTION_ID("Show.Definition"), SYM_SHOWS_WITH_TEXT},
    {ACTION_ID("Show.Declaration"), SYM_SHOWS_WITH_TEXT},
    {ACTION_ID("Show.Disassembly"), SYM_SHOWS_WITH_ADDR},
    {ACTION_ID("Show.ValueSource"), SYM_SHOWS_POINTER_LIKE},
    {ACTION_ID("Show.ValueDisassembly"), SYM_SHOWS_POINTER_LIKE},
    {ACTION_ID("Show.ValueData"), SYM_SHOWS_POINTER_LIKE},
    {ACTION_ID("Show.Data"), SYM_SHOWS_WITH_TEXT},
    {ACTION_ID("Show.MemoryMap"), SYM_SHOWS_WITH_TEXT},
    {ACTION_ID("Show.CallGraph"), SYM_SHOWS_WITH_TEXT},
    {ACTION_ID("Break.OnChange"), SYM_SHOWS_WITH_TEXT},
};

// A text that gives an address: one the data locations accept that names no symbol, or names a
// pointer.
bool _IsPointerLike(const QString& Text) {
  ELF_SYM_LOC Loc;
  U32 Size = 0;
  CSymbol Sym;
  if (Text.isEmpty() || !CExpression::ParseDataLocation(Text, &Loc, &Size, &Sym)) return false;
  const bool Named = !Sym.Name.isEmpty() || !Sym.GetTypeName().isEmpty();
  return !Named || Sym.Kind == TYPE_KIND_POINTER;
}

// "0x" and two digits per byte of the program's addresses.
QString _LineAddrArg(U64 Addr) {
  const U32 AddrSize = Core::Info.DefaultAddrSize != 0 ? Core::Info.DefaultAddrSize : 4;
  return StrConv::HexToStr(Addr, (int)AddrSize * 2, true, false, false);
}

// The catalogue text without its final full stop.
QString _Msg(MSG_ID Id) {
  char ac[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac)));
}

// "0x" and the fewest hexadecimal digits.
QString _AddrArg(U64 Addr) {
  return StrConv::HexToStr(Addr, 0, true, false, false);
}

// Hexadecimal digits alone, the fewest.
QString _HexArg(U64 Value) {
  return StrConv::HexToStr(Value, 0, false, false, false);
}

// An in-memory file or a regular file on disk.
bool _IsFile(const QString& Path) {
  return !Path.isEmpty() && (YFile::FindVirtualFile(Path) != nullptr || QFileInfo(Path).isFile());
}

bool _IsValidFileNo(U32 FileNo) {
  return FileNo != 0 && FileNo != SRCLOC_NO_FILE;
}

// The name of an access size as the data breakpoint commands take it; empty for others.
QString _AccessSizeArg(U32 Size) {
  switch (Size) {
  case AW_ANY:
    return QStringLiteral("AW_ANY");
  case AW_BYTE:
    return QStringLiteral("AW_BYTE");
  case AW_HALF_WORD:
    return QStringLiteral("AW_HALF_WORD");
  case AW_WORD:
    return QStringLiteral("AW_WORD");
  default:
    return QString();
  }
}

} // namespace

//
// The cursor line
//

// The cursor's row, or -1 when the editor has no cursor within its rows.
int CSourceWindow::_GetCursorRow() const {
  const int Row = m_pTextEditor->GetCursor().y();
  return Row >= 0 && Row < m_pTextEditor->GetRowCount() ? Row : -1;
}

// The cursor's location: the document, the source line of the cursor's row (an instruction
// row gives its source line's) and the cursor's column; line 0 without a cursor.
CSrcLoc CSourceWindow::_GetCursorLoc() const {
  const int Row = _GetCursorRow();
  if (Row < 0) return CSrcLoc(m_pTextEditor->GetDocFileNo(), 0);
  const QPoint Cursor = m_pTextEditor->GetCursor();
  return CSrcLoc(m_pTextEditor->GetDocFileNo(), (U32)std::max(m_pTextEditor->GetRow(Row).Line, 0),
                 (U32)std::max(Cursor.x(), 0));
}

//
// Execution commands
//

void CSourceWindow::OnActionSetNextStmntTriggered() {
  const CSrcLoc Loc = _GetCursorLoc();
  if (Loc.Line == 0 || !_IsValidFileNo(Loc.FileNo)) return;
  ACTION_Execute(CMD_SET_NEXT_STMNT, Loc.ToString());
}

// Instruction rows only: a source row has no single address to set.
void CSourceWindow::OnActionSetNextPCTriggered() {
  const int Row = _GetCursorRow();
  if (Row < 0 || m_pTextEditor->GetRow(Row).Kind == 1) return;
  ACTION_Execute(CMD_SET_NEXT_PC, _AddrArg(m_pTextEditor->GetRow(Row).Addr));
}

// A source row runs to its line, named as a user would type it; an instruction row to its
// address.
void CSourceWindow::OnActionRunToCursorTriggered() {
  const int Row = _GetCursorRow();
  if (Row < 0) return;
  const EDITOR_ROW& Rec = m_pTextEditor->GetRow(Row);
  if (Rec.Kind != 1) {
    ACTION_Execute(CMD_RUN_TO, _AddrArg(Rec.Addr));
    return;
  }
  const CSrcLoc Loc(m_pTextEditor->GetDocFileNo(), (U32)std::max(Rec.Line, 0));
  if (Loc.Line == 0 || !_IsValidFileNo(Loc.FileNo)) return;
  // The numeric text does not always read back (its blanks and column 0): then the line itself.
  const CSrcLoc Back = CSrcLoc::FromText(Loc.ToNumString(), 1);
  ACTION_Execute(CMD_RUN_TO, (Back.IsValid() ? Back : Loc).ToString());
}

// A write breakpoint on the data the symbol text names; a function or a text without an
// address ends the command with the catalogue text and sets nothing.
void CSourceWindow::OnActionBreakOnChangeTriggered() {
  const QString Text = ACTION_GetArgs(CMD_SRC_BREAK_ON_CHANGE).value(0);
  const CWatchpoint WP = WP_FromSymbol(Text, BP_STATE_ON, AT_WRITE_ONLY, AW_ANY, 0, ~0ULL);
  if (WP.State == BP_STATE_UNKNOWN || WP.Addr == ~0ULL) {
    ACTION_SetResult(CMD_SRC_BREAK_ON_CHANGE, _Msg(MSG_SYMBOL_LOCATION_UNKNOWN) + ".", Text);
    return;
  }
  ACTION_SetArgVariants(CMD_BREAK_SET_ON_SYMBOL, Text, QStringLiteral("AT_WRITE_ONLY"),
                        _AccessSizeArg(WP.AccessSize), _HexArg(0), _HexArg(0xFFFFFFFFull));
  ACTION_Execute(CMD_BREAK_SET_ON_SYMBOL);
}

//
// Go to line
//

// Asks for a line number and shows it through Show.Line; a cancelled question does nothing.
void CSourceWindow::OnActionGotoLineTriggered() {
  const QAction* pAction = m_apAction[SRCWIN_ACTION_SHOW_LINE];
  CInputDialog Dlg(this);
  Dlg.SetTitleFromActionText(pAction->text());
  if (Dlg.pGroupBox) Dlg.pGroupBox->setTitle(QStringLiteral("Line"));
  if (Dlg.pLineEdit) Dlg.pLineEdit->setText(QStringLiteral("1"));
  if (!pAction->icon().isNull()) Dlg.setWindowIcon(pAction->icon());
  const QString Text = Dlg.GetText();
  if (!Text.isEmpty()) ACTION_Execute(CMD_SHOW_LINE, Text);
}

// Show.Line: one unsigned 32-bit number in any C base; 0 becomes the first line and a line
// beyond the active document's last its last one.
void CSourceWindow::_RunShowLine(I32 Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  if (Args.size() != 1) return ACTION_SetResult(Id, _Msg(MSG_WRONG_PARAM_COUNT));
  bool Ok = false;
  const qulonglong Value = Args[0].trimmed().toULongLong(&Ok, 0);
  if (!Ok || Value > 0xFFFFFFFFull) return ACTION_SetResult(Id, _Msg(MSG_NOT_A_NUMBER), Args[0]);
  const U32 FileNo = m_pTextEditor->GetDocFileNo();
  const U32 LineCount = (U32)std::max(m_pTextEditor->GetLineCount(), 1);
  if (!_IsValidFileNo(FileNo) || m_pTextEditor->GetRowCount() == 0) return;
  const U32 Line = std::min(std::max((U32)Value, 1u), LineCount);
  SelectSrcLoc(CSrcLoc(FileNo, Line, 0), 0, false, true);
}

void CSourceWindow::_RegisterCmdBodies() {
  CMDBODY_Register(CMD_SHOW_LINE, [](I32 Id) {
    if (CSourceWindow* p = GetIfCreated()) p->_RunShowLine(Id);
  });
}

//
// Include and header files
//

// The header of an implementation file, the implementation of a header.
void CSourceWindow::OnActionGotoHeaderFileTriggered() {
  const CSrcFile* pActive = GetActiveFile();
  if (pActive == nullptr) return;
  const QString Path =
      YFile::IsHeaderFile(pActive->FilePath) ? GetImplFilePath() : GetHeaderFilePath();
  if (!Path.isEmpty()) Open(Path, DOC_OPEN_FIRST_TAB, -1, QPoint(0, 0));
}

// The program's source file of the name, else the file finder's; a name neither knows ends
// the command with "Invalid parameter" and opens nothing.
void CSourceWindow::OnActionOpenIncludeFileTriggered() {
  const QString Name = ACTION_GetArgs(CMD_SRC_OPEN_INCLUDE_FILE).value(0).trimmed();
  QString Path = Name.isEmpty() ? QString() : ELF_GetSrcFilePath(ELF_GetSrcFileNo(Name));
  if (!_IsFile(Path) && !Name.isEmpty()) Path = CFileFinder::GetInstance()->FindFile(Name, false);
  if (!_IsFile(Path))
    return ACTION_SetResult(CMD_SRC_OPEN_INCLUDE_FILE, _Msg(MSG_INVALID_PARAM), Name);
  if (YFile::FindVirtualFile(Path) == nullptr) Path = QFileInfo(Path).absoluteFilePath();
  Open(Path, DOC_OPEN_FIRST_TAB, -1, QPoint(0, 0));
}

// Open Include File names the file under the cursor, "Open sim.h": a program source file,
// else a file the file finder finds for the name.
void CSourceWindow::_UpdateFileActions() {
  QAction* pAction = m_apAction[SRCWIN_ACTION_OPEN_INCLUDE_FILE];
  QString Under = m_pTextEditor->GetTextAtCursor(2).trimmed();
  // Anywhere on an include directive the caret names the file it includes.
  static const QRegularExpression s_Include(
      QStringLiteral("^\\s*#\\s*include\\s*[<\"]([^>\"]+)[>\"]"));
  if (Under.isEmpty()) {
    const QRegularExpressionMatch Match =
        s_Include.match(m_pTextEditor->GetRowDisplayText(m_pTextEditor->GetCursor().y()));
    if (Match.hasMatch()) Under = Match.captured(1).trimmed();
  }
  const U32 FileNo = Under.isEmpty() ? 0 : ELF_GetSrcFileNo(Under);
  QString Name =
      _IsValidFileNo(FileNo) ? YFile::GetFileName(ELF_GetSrcFilePath(FileNo)) : QString();
  if (Name.isEmpty() && !Under.isEmpty() &&
      _IsFile(CFileFinder::GetInstance()->FindFile(Under, false)))
    Name = Under;
  _SetActionState(SRCWIN_ACTION_OPEN_INCLUDE_FILE, !Name.isEmpty(), !Name.isEmpty());
  ACTION_ClearArgsAndResult(CMD_SRC_OPEN_INCLUDE_FILE);
  if (!Name.isEmpty()) ACTION_SetArgVariants(CMD_SRC_OPEN_INCLUDE_FILE, Name);
  pAction->setText(Name.isEmpty() ? QStringLiteral("Open Incl&ude File")
                                  : QStringLiteral("Open ") + Name);
}

//
// Action states
//

void CSourceWindow::UpdateActions() {
  _TellPcLine();
  // The view toggles show their preferences, however these were set.
  for (const auto& t : {std::pair{SRCWIN_ACTION_LOCK_HEADER_BAR, PREF_LOCK_HEADER_BAR},
                        std::pair{SRCWIN_ACTION_SHOW_INST_ENCODINGS, PREF_SHOW_ENCODINGS_SRC}}) {
    _SetActionState(t.first, true, true);
    m_apAction[t.first]->setChecked(SYSVAR_GetInt(t.second) != 0);
  }
  _UpdateExecActions();
  _UpdateExpansionActions();
  // The shared symbol actions serve the window with the focus (or the menu being opened): a
  // pass of an unfocused source window would point them away from another window's selection.
  // They stay enabled all the same, for the console and scripts that name their symbol.
  if (HasFocus() || m_ContextMenuOpen) {
    _UpdateSymbolActions();
  } else {
    for (const auto& a : s_aSymbolActions)
      ACTION_SetEnabled(a.Id, true);
  }
  _UpdateFileActions();
  _UpdateCodeProfileActions();
  CWindow::UpdateActions();
}

// The selected text, or the word at the cursor, in the scope of the cursor's line points the
// symbol actions at itself and decides which of them show.
void CSourceWindow::_UpdateSymbolActions() {
  if (m_pTextEditor == nullptr) return;
  const int Row = _GetCursorRow();
  const U64 LineAddr = Row >= 0 ? m_pTextEditor->GetRow(Row).Addr : ~0ULL;
  QString Text = m_pTextEditor->GetSelectedText().trimmed();
  if (Text.isEmpty()) Text = m_pTextEditor->GetTextAtCursor(0).trimmed();
  if (!Text.isEmpty()) Text = CExpression::GetScopedName(Text, _GetCursorLoc());
  const bool PointerLike = _IsPointerLike(Text);
  m_SymbolActionsShown.clear();
  for (const auto& a : s_aSymbolActions) {
    bool Visible = !Text.isEmpty();
    if (a.Shows == SYM_SHOWS_WITH_ADDR) Visible = LineAddr != ~0ULL;
    if (a.Shows == SYM_SHOWS_POINTER_LIKE) Visible = PointerLike;
    if (a.Shows == SYM_SHOWS_SAMPLEABLE)
      Visible = !m_GuiInitComplete || CSymbolsWindow::CanSampleExpression(Text);
    if (Visible) m_SymbolActionsShown.insert(a.Id);
    ACTION_ClearArgsAndResult(a.Id);
    QVariantList Args;
    if (a.Shows == SYM_SHOWS_WITH_ADDR && Visible) {
      Args = {_LineAddrArg(LineAddr)};
    } else if (a.Shows != SYM_SHOWS_WITH_ADDR && !Text.isEmpty()) {
      Args = {Text};
    }
    // Set here also for the open menu without the focus; kept for when the focus comes back.
    if (!Args.isEmpty()) ACTION_SetArgVariants(a.Id, Args[0]);
    SHAREDACT_SetArgs(this, a.Id, Args);
    if (a.Id == CMD_SRC_BREAK_ON_CHANGE) {
      _SetActionState(SRCWIN_ACTION_BREAK_ON_CHANGE, Visible, true);
      continue;
    }
    ACTION_SetEnabled(a.Id, true);
    SHAREDACT_SetVisible(this, a.Id, Visible);
  }
}

// Enabled sets both the action and the command mark the registry reads.
void CSourceWindow::_SetActionState(SRCWIN_ACTIONS Id, bool Visible, bool Enabled) {
  QAction* pAction = m_apAction[Id];
  pAction->setVisible(Visible);
  const int CmdId = ACTION_GetId(pAction);
  if (CmdId >= 0) ACTION_SetEnabled(CmdId, Enabled);
  pAction->setEnabled(Enabled);
}

// The shortcut of the command table's row, or none.
void CSourceWindow::_SetActionShortcut(SRCWIN_ACTIONS Id, int CmdId, bool Bound) {
  m_apAction[Id]->setShortcut(Bound ? QKeySequence(ACTION_GetShortcut(CmdId)) : QKeySequence());
}

void CSourceWindow::_UpdateExecActions() {
  if (m_pTextEditor == nullptr) return;
  const CDevice* pDevice = CDevice::GetIfCreated();
  const bool Connected = pDevice != nullptr && pDevice->IsConnected();
  const bool Halted = Connected && pDevice->IsHalted();
  const bool PcKnown = m_PcLoc.Line != 0 && _IsValidFileNo(m_PcLoc.FileNo);
  const CSrcLoc Cursor = _GetCursorLoc();
  const bool CursorHasCode = Cursor.Line != 0 && ELF_SrcLocHasCode(Cursor);
  const bool ShowPc = PcKnown && (!Connected || Halted);
  _SetActionState(SRCWIN_ACTION_SHOW_PC, ShowPc, ShowPc);
  const bool Exec = Halted && CursorHasCode;
  for (SRCWIN_ACTIONS Id :
       {SRCWIN_ACTION_SET_NEXT_STMNT, SRCWIN_ACTION_SET_NEXT_PC, SRCWIN_ACTION_RUN_TO_CURSOR})
    _SetActionState(Id, Exec, Exec);
  // Shift+F10 sets the statement on a source row, the PC on an instruction row (Set Next PC
  // has no key of its own: it takes the pair's).
  const int Row = _GetCursorRow();
  const bool SrcRow = Row < 0 || m_pTextEditor->GetRow(Row).Kind == 1;
  const bool PCKey = !ACTION_GetShortcut(CMD_SRC_SET_NEXT_PC).isEmpty();
  _SetActionShortcut(SRCWIN_ACTION_SET_NEXT_STMNT, CMD_SRC_SET_NEXT_STMNT, SrcRow);
  _SetActionShortcut(SRCWIN_ACTION_SET_NEXT_PC,
                     PCKey ? CMD_SRC_SET_NEXT_PC : CMD_SRC_SET_NEXT_STMNT, !SrcRow);
}

// The expand and collapse keys are bound only where they can act.
void CSourceWindow::_UpdateExpansionActions() {
  if (m_pTextEditor == nullptr) return;
  const int Row = _GetActionSrcRow();
  const bool HasCode = Row >= 0 && m_pTextEditor->IsRowExpandable(Row);
  const bool Expanded = Row >= 0 && m_pTextEditor->GetRow(Row).Expanded != 0;
  const bool Indicators = SYSVAR_GetInt(PREF_SHOW_EXP_INDICATORS) != 0;
  _SetActionState(SRCWIN_ACTION_EXPAND_LINE, Indicators, HasCode && Indicators);
  _SetActionState(SRCWIN_ACTION_COLLAPSE_LINE, Indicators, HasCode && Indicators);
  _SetActionState(SRCWIN_ACTION_EXPAND_ALL_LINES, Indicators, Indicators);
  _SetActionState(SRCWIN_ACTION_COLLAPSE_ALL_LINES, Indicators, Indicators);
  _SetActionShortcut(SRCWIN_ACTION_EXPAND_LINE, CMD_SRC_EXPAND_LINE, HasCode && !Expanded);
  _SetActionShortcut(SRCWIN_ACTION_COLLAPSE_LINE, CMD_SRC_COLLAPSE_LINE, HasCode && Expanded);
}

// The execution counters need the capability of the chosen trace source: pins, buffer, or
// the flag of every other source.
void CSourceWindow::_UpdateCodeProfileActions() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  const I64 Source = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  const int Flag = Source == 1 ? 0 : Source == 2 ? 1 : 2;
  const bool Available =
      pDevice == nullptr || pDevice->GetTraceState().aTraceSourceCapability[Flag].load();
  _SetActionState(SRCWIN_ACTION_SHOW_CODE_PROFILE, Available, Available);
  _SetActionState(SRCWIN_ACTION_RESET_CODE_PROFILE, Available, Available);
  m_apAction[SRCWIN_ACTION_SHOW_CODE_PROFILE]->setChecked(
      SYSVAR_GetInt(PREF_SHOW_EXEC_COUNTERS_SRC) != 0);
}

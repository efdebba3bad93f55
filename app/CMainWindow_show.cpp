// The Show commands that bring a symbol's place into view (its data, source line, definition,
// declaration, call graph, a remembered trace instruction, what a pointer points to) and the
// Watch commands that hand an expression to the active watch window.
#include <QGroupBox>
#include <QIcon>
#include <mutex>

#include "app/CMainWindow.h"
#include "app/cmdframe.h"
#include "core/coreif.h"
#include "core/strconv.h"
#include "device/CDeviceDataManager.h"
#include "elf/elfp_loc.h"
#include "gui/widgets/CInputDialog.h"
#include "gui/widgets/icons.h"
#include "gui/windows/callgraph/CCallGraphWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

// Command ids of this file and of the commands they pass on to.
enum : int {
  SHOWCMD_WINDOW_ADD = ACTION_ID("Window.Add"),
  SHOWCMD_WINDOW_INSERT = ACTION_ID("Window.Insert"),
  SHOWCMD_WINDOW_REMOVE = ACTION_ID("Window.Remove"),
  SHOWCMD_SHOW_DATA = ACTION_ID("Show.Data"),
  SHOWCMD_SHOW_SOURCE = ACTION_ID("Show.Source"),
  SHOWCMD_SHOW_DEFINITION = ACTION_ID("Show.Definition"),
  SHOWCMD_SHOW_DECLARATION = ACTION_ID("Show.Declaration"),
  SHOWCMD_SHOW_DISASSEMBLY = ACTION_ID("Show.Disassembly"),
  SHOWCMD_SHOW_CALL_GRAPH = ACTION_ID("Show.CallGraph"),
  SHOWCMD_SHOW_INST_TRACE = ACTION_ID("Show.InstTrace"),
  SHOWCMD_SHOW_MEMORY = ACTION_ID("Show.Memory"),
  SHOWCMD_SHOW_VALUE_SOURCE = ACTION_ID("Show.ValueSource"),
  SHOWCMD_SHOW_VALUE_DASM = ACTION_ID("Show.ValueDisassembly"),
  SHOWCMD_SHOW_VALUE_DATA = ACTION_ID("Show.ValueData"),
  SHOWCMD_WATCH_ADD = ACTION_ID("Watch.Add"),
  SHOWCMD_WATCH_INSERT = ACTION_ID("Watch.Insert"),
  SHOWCMD_WATCH_REMOVE = ACTION_ID("Watch.Remove"),
  SHOWCMD_WATCH_DIALOG = ACTION_ID("actionWatchDialog"),
};

// DWARF tags of the functions a source location's scopes may hold, in the order tried.
const U32 _aShowFuncKinds[] = {46 /* subprogram */, 29 /* inlined subroutine */};
const U32 _SHOW_KIND_POINTER = 15;

QString _ShowHex(U64 Value) {
  return StrConv::HexToStr(Value, 0, true, false, false);
}

// The address aligned down to the core's instruction alignment; all ones stays.
U64 _AlignToInst(U64 Addr) {
  const U64 Align = std::max<U32>(Core::InstAlignment.load(), 1);
  return Addr == ~0ull ? Addr : Addr - Addr % Align;
}

ELF_SYM_HANDLE _ShowSymbolOf(const QString& Text) {
  return CExpression::EvaluateText(Text, CSrcLoc()).hSym;
}

} // namespace

// Show.Data (location, size): memory in the memory window, a register or constant in the
// first register window.
void CMainWindow::_RunShowData(int Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  const QString Text = Args.value(0).trimmed();
  ELF_SYM_LOC Loc = {};
  U32 Size = 0;
  if (!CExpression::ParseDataLocation(Text, &Loc, &Size))
    return CMDFRAME_SetError(Id, MSG_SYMBOL_DATA_LOCATION_UNKNOWN, StrConv::QuoteIfBlanks(Text));
  if (Size == 0) {
    bool Ok = false;
    const I64 Given = StrConv::StrToInt(Args.value(1).trimmed(), 16, &Ok);
    if (Ok && Given > 0) Size = (U32)std::min<I64>(Given, 0xFFFFFFFFll);
  }
  if (Loc.NumPieces > 0 && ELFP_LocIsInMemory(&Loc)) {
    ACTION_SetArgVariants(SHOWCMD_SHOW_MEMORY, _ShowHex(Loc.aPieces[0].Addr),
                          Size != 0 ? _ShowHex(Size) : QString());
    OnActionShowMemoryTriggered();
  } else {
    OnActionShowRegisterTriggered(Text);
  }
  ACTION_SetArgVariants(Id, Text);
}

void CMainWindow::_SelectInSource(int Id, CSrcLoc Loc, const QString& Name, const QString& Text) {
  CSourceWindow* pSource = qobject_cast<CSourceWindow*>(m_SourceWindow);
  if (pSource == nullptr) return CMDBODY_SetNotAvailable(Id);
  Loc.GetDocument(true);
  const QString Line = Loc.GetTextLine();
  const int At = Name.isEmpty() ? -1 : Line.indexOf(Name, 0, Qt::CaseSensitive);
  // The editor takes the column as the character index in the line.
  int CharCnt = 0;
  if (At >= 0) {
    Loc.Column = (U32)At;
    CharCnt = (int)Name.size();
  } else if (Loc.Column > 0) {
    Loc.Column--;
    CharCnt = (int)Name.size();
  }
  pSource->SelectSrcLoc(Loc, CharCnt, false, true);
  ACTION_SetArgVariants(Id, Text);
}

// Show.Source (location): file:line[:column], an address or a symbol name.
void CMainWindow::_RunShowSource(int Id) {
  const QString Text = ACTION_GetArg(Id).trimmed();
  if (ACTION_GetArgs(Id).size() != 1) return;
  const CSrcLoc Loc = CSrcLoc::FromText(Text, 1);
  const ELF_SYM_HANDLE Sym = _ShowSymbolOf(Text);
  const QString Name = Sym != 0 ? ELF_GetSymName(Sym) : QString();
  if (!Loc.IsValid())
    return CMDFRAME_SetError(Id, MSG_NO_SOURCE_INFO, StrConv::QuoteIfBlanks(Text));
  if (!ELF_SrcFileExists(Loc.FileNo))
    return CMDFRAME_SetError(Id, MSG_FILE_NOT_FOUND, Loc.GetFilePath());
  _SelectInSource(Id, Loc, Name, Text);
}

// Show.Definition and Show.Declaration (symbol): the function's first code line or the
// symbol's declaration.
void CMainWindow::_RunShowSymbolLoc(int Id) {
  const QString Text = ACTION_GetArg(Id).trimmed();
  if (ACTION_GetArgs(Id).size() != 1) return;
  const bool Definition = Id == SHOWCMD_SHOW_DEFINITION;
  const ELF_SYM_HANDLE Sym = _ShowSymbolOf(Text);
  const CSrcLoc Loc =
      Sym == 0 ? CSrcLoc() : (Definition ? ELF_GetFuncSrcLoc(Sym) : ELF_GetSymDeclSrcLoc(Sym));
  if (!Loc.IsValid()) {
    return CMDFRAME_SetError(Id, Definition ? MSG_NO_DEFINITION_INFO : MSG_NO_DECLARATION_INFO,
                             StrConv::QuoteIfBlanks(Text));
  }
  _SelectInSource(Id, Loc, ELF_GetSymName(Sym), Text);
}

// Show.CallGraph (function): a function name or expression, a source location inside a
// function, an address inside a function.
void CMainWindow::_RunShowCallGraph(int Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Text = ACTION_GetArgs(Id).value(0).trimmed();
  ELF_SYM_HANDLE Func = _ShowSymbolOf(Text);
  if (Func == 0) {
    const CSrcLoc Loc = CSrcLoc::FromText(Text, 0);
    if (Loc.IsValid()) {
      const QSymList Funcs = ELF_FilterSymsByKind(ELF_GetSrcLocScopes(Loc), 2, _aShowFuncKinds);
      if (!Funcs.isEmpty()) Func = Funcs[0];
    }
  }
  if (Func == 0) {
    QMutexLocker Lock(&ELF_Mutex());
    int Kind = ELF_LOC_NONE;
    const CAddrRange Range = ELF_ResolveLocation(Text, &Kind);
    if (Kind != ELF_LOC_NONE) Func = ELF_GetFuncAtAddr(Range.Start, false);
  }
  if (Func == 0) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM);
  _CreateWindowsNamed(QStringLiteral("Call Graph"));
  CCallGraphWindow* pGraph = qobject_cast<CCallGraphWindow*>(m_CallGraphWindow);
  if (pGraph == nullptr) return CMDBODY_SetNotAvailable(Id);
  ShowDebugWindow(pGraph, false);
  pGraph->ShowFunction(ELF_GetSymQualifiedName(Func, false));
  ACTION_SetArgVariants(Id, Text);
}

// Show.InstTrace (position): the instruction trace window at a backtrace position.
void CMainWindow::_RunShowInstTrace(int Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Text = ACTION_GetArgs(Id).value(0).trimmed();
  U64 Pos = 0;
  if (!CMDFRAME_ParseAuto(Text, &Pos)) return CMDFRAME_SetError(Id, MSG_NOT_A_NUMBER, Text);
  if (GetDebugWindow(&CMainWindow::m_InstTraceWindow) == nullptr)
    return CMDBODY_SetNotAvailable(Id);
  ShowDebugWindow(m_InstTraceWindow, false);
  emit BacktraceSelected((I64)Pos);
}

bool CMainWindow::_ResolvePointerTarget(int Id, const QString& Text, U64* pValue, U32* pSize,
                                        ELF_SYM_HANDLE* pSym) {
  *pValue = 0;
  *pSize = 0;
  *pSym = 0;
  ELF_SYM_LOC Loc = {};
  U32 Size = 0;
  CSymbol Symbol;
  if (Text.isEmpty() || !CExpression::ParseDataLocation(Text, &Loc, &Size, &Symbol)) {
    CMDFRAME_SetError(Id, MSG_NOT_A_POINTER);
    return false;
  }
  // An address literal has neither name nor type: the pointer is stored there.
  const bool Literal = Symbol.Name.isEmpty() && Symbol.GetTypeName().isEmpty();
  if (Symbol.Kind != _SHOW_KIND_POINTER && !Literal) {
    CMDFRAME_SetError(Id, MSG_NOT_A_POINTER);
    return false;
  }
  if (Size == 0) Size = Core::Info.DefaultAddrSize;
  Size = std::min<U32>(Size, 8);
  U64 Value = 0;
  if (Size == 0 ||
      CDeviceDataManager::GetInstance()->ReadSymData(Loc, Size, nullptr, (U8*)&Value) < 0) {
    CMDFRAME_SetError(Id, MSG_SYMBOL_READ_FAILED);
    return false;
  }
  if (Value == 0) {
    CMDFRAME_SetError(Id, MSG_NULL_POINTER);
    return false;
  }
  QSymList Syms = ELF_FindSymsByAddr(Value, true, true, true);
  if (Syms.isEmpty() && _AlignToInst(Value) != Value)
    Syms = ELF_FindSymsByAddr(_AlignToInst(Value), true, true, true);
  *pValue = Value;
  if (!Syms.isEmpty()) {
    *pSym = Syms[0];
    *pSize = (U32)std::min<U64>(ELF_GetSymSize(Syms[0]), 0xFFFFFFFFull);
  }
  // Inside an object (an element of an array) no symbol starts: the pointed-to type's size.
  if (*pSize == 0 && Symbol.Kind == _SHOW_KIND_POINTER && Symbol.NumMembers > 0)
    *pSize = (U32)std::min<U64>(Symbol.GetChild(0, false).ByteSize, 0xFFFFFFFFull);
  return true;
}

// Show.ValueSource, Show.ValueDisassembly and Show.ValueData (pointer expression): what the
// pointer points to, through Show.Source, Show.Disassembly or Show.Memory.
void CMainWindow::_RunShowPointerValue(int Id) {
  const QString Text = ACTION_GetArgs(Id).value(0).trimmed();
  U64 Value = 0;
  U32 Size = 0;
  ELF_SYM_HANDLE Sym = 0;
  if (!_ResolvePointerTarget(Id, Text, &Value, &Size, &Sym)) return;
  if (Id == SHOWCMD_SHOW_VALUE_SOURCE) {
    ACTION_SetArgVariants(SHOWCMD_SHOW_SOURCE,
                          Sym != 0 ? ELF_GetSymQualifiedName(Sym, false) : _ShowHex(Value));
    OnActionShowSourceTriggered();
  } else if (Id == SHOWCMD_SHOW_VALUE_DASM) {
    ACTION_SetArgVariants(SHOWCMD_SHOW_DISASSEMBLY, _ShowHex(_AlignToInst(Value)));
    OnActionShowDisassemblyTriggered();
  } else {
    ACTION_SetArgVariants(SHOWCMD_SHOW_MEMORY, _ShowHex(Value), _ShowHex(Size));
    OnActionShowMemoryTriggered();
  }
}

// Watch.Add (expr), Watch.Insert (expr, row), Watch.Remove (expr): the window command on the
// active watch window; only that command is echoed.
void CMainWindow::_RunWatchCommand(int Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  CWindow* pWatch = GetActiveWatchWindow();
  if (pWatch == nullptr) return;
  const QStringList Args = ACTION_GetArgs(Id);
  ACTION_ResetArgs(Id);
  const QString Name = pWatch->GetName();
  if (Id == SHOWCMD_WATCH_ADD) ACTION_Execute(SHOWCMD_WINDOW_ADD, Name, Args.value(0));
  if (Id == SHOWCMD_WATCH_INSERT)
    ACTION_Execute(SHOWCMD_WINDOW_INSERT, Name, Args.value(0), Args.value(1));
  if (Id == SHOWCMD_WATCH_REMOVE) ACTION_Execute(SHOWCMD_WINDOW_REMOVE, Name, Args.value(0));
  // The window command's change of the watch window can select a row, which primes this
  // command with that row's expression again: the marker goes in once more.
  ACTION_ResetArgs(Id);
}

// The watch dialog: an expression asked for and added to the active watch window.
void CMainWindow::_RunWatchDialog(int) {
  CWindow* pWatch = GetActiveWatchWindow();
  if (pWatch == nullptr) return;
  CInputDialog Dialog(this);
  Dialog.setWindowTitle(pWatch->HasFocus() ? QStringLiteral("Add") : QStringLiteral("Watch"));
  if (Dialog.pGroupBox != nullptr) Dialog.pGroupBox->setTitle(QStringLiteral("Expression"));
  Dialog.setWindowIcon(GetIcon(QStringLiteral("eye--plus.png")));
  const QString Text = Dialog.GetText().trimmed();
  if (!Text.isEmpty()) ACTION_Execute(SHOWCMD_WINDOW_ADD, pWatch->GetName(), Text);
}

void CMainWindow::_RegisterShowCommandBodies() {
  static const struct {
    int Id;
    void (CMainWindow::*pfBody)(int);
  } _aBodies[] = {
      {SHOWCMD_SHOW_DATA, &CMainWindow::_RunShowData},
      {SHOWCMD_SHOW_SOURCE, &CMainWindow::_RunShowSource},
      {SHOWCMD_SHOW_DEFINITION, &CMainWindow::_RunShowSymbolLoc},
      {SHOWCMD_SHOW_DECLARATION, &CMainWindow::_RunShowSymbolLoc},
      {SHOWCMD_SHOW_CALL_GRAPH, &CMainWindow::_RunShowCallGraph},
      {SHOWCMD_SHOW_INST_TRACE, &CMainWindow::_RunShowInstTrace},
      {SHOWCMD_SHOW_VALUE_SOURCE, &CMainWindow::_RunShowPointerValue},
      {SHOWCMD_SHOW_VALUE_DASM, &CMainWindow::_RunShowPointerValue},
      {SHOWCMD_SHOW_VALUE_DATA, &CMainWindow::_RunShowPointerValue},
      {SHOWCMD_WATCH_ADD, &CMainWindow::_RunWatchCommand},
      {SHOWCMD_WATCH_INSERT, &CMainWindow::_RunWatchCommand},
      {SHOWCMD_WATCH_REMOVE, &CMainWindow::_RunWatchCommand},
      {SHOWCMD_WATCH_DIALOG, &CMainWindow::_RunWatchDialog},
  };
  for (const auto& Row : _aBodies)
    CMDFRAME_RegisterMember(Row.Id, Row.pfBody);
}

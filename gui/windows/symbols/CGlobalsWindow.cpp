// The globals window: the global list without duplicates, the globals a function names, the
// step throttle and the context menu.
#include "gui/windows/symbols/CGlobalsWindow.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>

#include "core/qutil.h"
#include "elf/elfp_loc.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "symbols/symdb.h"

namespace {

const U32 _TAG_CONSTANT = 0x27;
const I64 _STEP_QUIET_MS = 50; // no reads this long after a step

CGlobalsWindow* _pInstance = nullptr; // the one window

bool _IsConstant(const CSymbol& Sym) {
  if (Sym.SymTag == _TAG_CONSTANT || !Sym.ConstBytes.isEmpty()) return true;
  return Sym.Loc.NumPieces > 0 && Sym.Loc.aPieces[0].Kind == LOC_CONST &&
         !ELFP_LocIsMixed(&Sym.Loc);
}

} // namespace

I64 CGlobalsWindow::LastStepTime = 0;

CGlobalsWindow::CGlobalsWindow(QWidget* pParent, Qt::WindowFlags Flags)
    : CSymbolsWindow(pParent, Flags) {
  _pInstance = this;
  setObjectName(QStringLiteral("GlobalsWindow"));
  setWindowTitle(QStringLiteral("Global Data"));
  SetFlag(WF_WINDOW_SPECIFIC, false);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_ACTIVATE_ON_HALT, true);
  SetFlag(WF_DUPLICATE_KEYS, true);
  if (GetTreeView()) GetTreeView()->setDragDropMode(QAbstractItemView::DragOnly);
  setContextMenuPolicy(Qt::CustomContextMenu);
}

CGlobalsWindow::~CGlobalsWindow() {
  if (_pInstance == this) _pInstance = nullptr;
}

CGlobalsWindow* CGlobalsWindow::GetInstance(QWidget* pParent) {
  return _pInstance != nullptr ? _pInstance : new CGlobalsWindow(pParent);
}

CGlobalsWindow* CGlobalsWindow::GetIfCreated() {
  return _pInstance;
}

QList<CSymbol> CGlobalsWindow::GetGlobalSymbols() {
  QList<CSymbol> List;
  const QSymList Handles = ELF_GetGlobalVars();
  QSet<U64> Seen; // addresses, and the name hashes of constants
  for (int i = 0; i < Handles.size(); ++i) {
    const U64 Addr = ELF_GetSymAddr(Handles[i], true);
    if (Addr != ~0ull && Seen.contains(Addr)) continue;
    CSymbol Sym(Handles[i], ~0ull, i, nullptr);
    if (_IsConstant(Sym)) {
      const U64 Key = Util::HashStr(Sym.Name);
      if (Seen.contains(Key)) continue;
      Seen.insert(Key);
    } else {
      if (Addr == ~0ull || Addr == 0) continue;
      Seen.insert(Addr);
    }
    List.append(Sym);
  }
  return List;
}

void CGlobalsWindow::Init() {
  QElapsedTimer Timer;
  Timer.start();
  Clear();
  const QList<CSymbol> List = GetGlobalSymbols();
  CModelViewWindow::BackupState();
  _pModel->ResetRootSymbols(List);
  _ElfGeneration = ELF_GetGeneration();
  _RestoreWithoutAsking(VSE_RESTORE_ALL);
  emit ContentChanged();
  const qint64 Us = Timer.nsecsElapsed() / 1000;
  qDebug().noquote() << QString::asprintf("Globals window initialized in %d.%03d ms",
                                          (int)(Us / 1000), (int)(Us % 1000));
}

bool CGlobalsWindow::IsEmpty() {
  return _pModel->GetNumRoots() == 0;
}

// The list is made when the window shows; a command may name it before that (a script's
// Window.Show, Window.ExpandAll and Window.Export run before the dock shows), or after another
// program image was loaded while the window was hidden.
void CGlobalsWindow::_ListIfStale() {
  if (IsEmpty() || _ElfGeneration != ELF_GetGeneration()) Init();
}

void CGlobalsWindow::ExpandAll() {
  _ListIfStale();
  CSymbolsWindow::ExpandAll();
}

bool CGlobalsWindow::Export(QString FilePath, QString& OutErrorMsg) {
  _ListIfStale();
  return CSymbolsWindow::Export(FilePath, OutErrorMsg);
}

// The name is escaped: a C++ name ("ns::tbl<int>") is matched as text, between word
// boundaries.
QList<ELF_SYM_HANDLE> CGlobalsWindow::GetReferencedGlobals(ELF_SYM_HANDLE hFunc) {
  QList<ELF_SYM_HANDLE> List;
  const ELF_FUNC_SRC_RANGE Range = ELF_GetFuncSrcRange(hFunc);
  const QString Text = Util::GetSourceText(Range.First, Range.Last);
  if (Text.isEmpty()) return List;
  for (ELF_SYM_HANDLE h : ELF_GetGlobalVars()) {
    const QString Name = ELF_GetSymName(h);
    if (Name.isEmpty()) continue;
    const QRegularExpression Word(QStringLiteral("\\b") + QRegularExpression::escape(Name) +
                                  QStringLiteral("\\b"));
    if (Text.contains(Word)) List.append(h);
  }
  return List;
}

bool CGlobalsWindow::CanUpdate() {
  if (NowMs() - LastStepTime < _STEP_QUIET_MS) return false;
  return CSymbolsWindow::CanUpdate();
}

void CGlobalsWindow::OnDeviceStepped(U64 NewPC) {
  LastStepTime = NowMs();
  CSymbolsWindow::OnDeviceStepped(NewPC);
}

void CGlobalsWindow::BuildContextMenu(CPopupMenu* pMenu) {
  if (GetCurrentIndex(0).isValid()) _AddItemMenuEntries(pMenu, true);
  _AddViewMenuEntries(pMenu);
  AddContextMenuActions(pMenu);
}

void CGlobalsWindow::OnContextMenuRequested(QPoint TablePos) {
  UpdateActions();
  CPopupMenu Menu(this);
  BuildContextMenu(&Menu);
  _ExecMenu(&Menu, TablePos);
}

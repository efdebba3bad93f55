// DEBUGGER_API: the services a native RTOS plug-in calls. Every entry refuses null pointers
// and zero sizes and writes at most the sizes it is given; the list-view entries act on the
// installed RTOS window only when the handle is the window's.
#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>
#include <cstdio>
#include <cstring>

#include "core/coreif.h"
#include "core/log.h"
#include "core/srcloc.h"
#include "elf/elfp.h"
#include "elf/elfp_die.h"
#include "elf/elfp_handle.h"
#include "plugins/osplugin.h"
#include "script/yapi.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"
#include "values/CSymbol.h"

namespace {

// Only the address is kept, so the structure must stay alive until another one or null is
// installed.
const OSPLUGIN_LISTVIEW* _pView = nullptr;

// A line formatted into 128 bytes (longer lines are cut), to the log file.
void _LogCut(const char* sFormat, const char* s1, const char* s2 = nullptr) {
  // snprintf keeps at most 127 bytes and terminates them. A format with a single %s leaves s2
  // unread, which is why it may be null.
  char acLine[128];
  std::snprintf(acLine, sizeof(acLine), sFormat, s1, s2);
  LOG_FileOnly(QString::fromUtf8(acLine));
}

QString _Text(const char* s) {
  return s != nullptr ? QString::fromUtf8(s) : QString();
}

// Without an application object the one thread there is counts as the GUI thread.
bool _OnGuiThread() {
  // The null test has to come first, as the second half dereferences the application object.
  return QCoreApplication::instance() == nullptr ||
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The window when the handle is its handle; null otherwise.
const OSPLUGIN_LISTVIEW* _ViewOf(U32 hView) {
  // Handle 0 is refused before the comparison, since _GetListViewHandle answers 0 when there is no
  // window.
  if (_pView == nullptr || hView == 0 || _pView->pfGetHandle() != hView) return nullptr;
  return _pView;
}

// Runs a window command on the GUI thread (elsewhere nothing changes); 0 once the handle
// matched, -1 otherwise.
int _Exec(U32 hView, const char* sCommand, const QVariantList& Args) {
  const OSPLUGIN_LISTVIEW* pView = _ViewOf(hView);
  if (pView == nullptr) return -1;
  if (_OnGuiThread()) pView->pfExecCommand(QString::fromLatin1(sCommand), Args);
  return 0;
}

// A symbol alone gives its address and size, but a member gives its offset instead of an address:
// a 4-byte member 8 bytes into its structure yields 8 and 4. An unknown symbol still returns 0,
// with address and size 0; only a member that is not found returns -1.
int _GetSymInfo(const char* sSym, const char* sMember, uint32_t* pAddr, uint32_t* pSize) {
  const QString Sym = _Text(sSym);
  LOG_FileOnly(QStringLiteral("GetSymInfo ") + Sym + "." + _Text(sMember));
  // Cleared before the first return, so the caller reads zeros after a null name or a missing
  // member too.
  if (pAddr != nullptr) *pAddr = 0;
  if (pSize != nullptr) *pSize = 0;
  if (sSym == nullptr) return 0;
  const QSymList Found = ELF_FindSymsByName(Sym, true, false, true, true, true);
  ELF_SYM_HANDLE h = Found.isEmpty() ? 0 : Found.first();
  U64 Addr = 0, Size = 0;
  if (h != 0 && sMember != nullptr) {
    ELF_SYM_HANDLE hMember = 0;
    {
      // The type, member and offset lookups share one hold of the lock, which the block ends
      // before the log line and ELF_GetSymSize.
      QMutexLocker Lock(&ELF_Mutex());
      const ELF_SYM_HANDLE Type = ELFP_GetRelatedSymIdx(ELFP_DieGetType, h, 1);
      hMember = Type != 0 ? ELFP_FindMember(Type, sMember, 0, nullptr, 0) : 0;
      if (hMember != 0) Addr = ELFP_GetMemberOffset(ELFP_GetDie(hMember));
    }
    if (hMember == 0) {
      _LogCut("plugin call to DEBUGGER_GetSymInfo: member %s of symbol %s not found", sMember,
              sSym);
      return -1;
    }
    Size = ELF_GetSymSize(hMember);
  } else if (h != 0) {
    Addr = ELF_GetSymAddr(h, true);
    if (Addr == (U64)-1) {
      // The name is looked up again with other search flags. A hit replaces h, so the size below
      // comes from the new symbol as well; an address that is still (U64)-1 is then reported as 0.
      const QSymList ElfSyms = ELF_FindSymsByName(Sym, false, false, false, true, false);
      if (!ElfSyms.isEmpty()) h = ElfSyms.first();
      Addr = ELF_GetSymAddr(h, true);
    }
    if (Addr == (U64)-1) Addr = 0;
    Size = ELF_GetSymSize(h);
  }
  _LogCut(h != 0 ? "plugin call to DEBUGGER_GetSymInfo: symbol %s found"
                 : "plugin call to DEBUGGER_GetSymInfo: symbol %s not found",
          sSym);
  if (pAddr != nullptr) *pAddr = (uint32_t)Addr;
  if (pSize != nullptr) *pSize = (uint32_t)Size;
  LOG_FileOnly(QStringLiteral("plugin call to DEBUGGER_GetSymInfo returns %1 bytes @ 0x%2")
                   .arg(Size)
                   .arg(Addr, 0, 16));
  return 0;
}

int _ReadMem(uint32_t Addr, uint32_t NumBytes, void* pBuffer) {
  // Two hex digits per address byte: with 4-byte addresses 0x2000 is logged as 00002000. A size of
  // 0 falls back to eight digits.
  const int Digits = 2 * (int)Core::GetAddrSize(Addr);
  LOG_FileOnly(QStringLiteral("ReadMem %1 bytes @ 0x%2")
                   .arg(NumBytes)
                   .arg((qulonglong)Addr, Digits > 0 ? Digits : 8, 16, QLatin1Char('0')));
  if (pBuffer == nullptr || NumBytes == 0 || !_OnGuiThread()) {
    LOG_FileOnly(QStringLiteral("ReadMem returns -1"));
    return -1;
  }
  const int Result = (int)YAPI::TargetReadMemory(Addr, NumBytes, pBuffer, true);
  LOG_FileOnly(QStringLiteral("ReadMem returns %1").arg(Result));
  return Result;
}

uint32_t _GetListViewHandle(uint32_t Index) {
  return Index == 0 && _pView != nullptr ? _pView->pfGetHandle() : 0;
}

// Returns -5 for refused arguments or a call off the GUI thread, the negative status of a failed
// parse, and otherwise the result of the evaluation.
int _GetVar(const char* sExpr, void* pBuffer, uint32_t BufferSize) {
  if (sExpr == nullptr || pBuffer == nullptr || BufferSize == 0) return -5;
  const QString Expr = _Text(sExpr);
  LOG_FileOnly(QStringLiteral("Plugin call to DEBUGGER_GetVar %1 bytes from ").arg(BufferSize) +
               Expr);
  if (!_OnGuiThread()) return -5;
  CExpression E;
  const I32 Status = E.Parse(Expr);
  if (Status < 0) {
    char acLine[128];
    std::snprintf(acLine, sizeof(acLine), "Plugin call to DEBUGGER_GetVar: invalid expression %s",
                  sExpr);
    LOG_Warning(QString::fromUtf8(acLine));
    return Status;
  }
  const I32 Result = E.Evaluate(CSrcLoc());
  if (Result >= 0 && E.GetResult().IsValid()) {
    // Reached only with a valid value, so a failed evaluation leaves the buffer untouched. A
    // 2-byte value in a 4-byte buffer leaves the last two bytes 0; of an 8-byte value only the
    // first four fit.
    std::memset(pBuffer, 0, BufferSize);
    const QByteArray Bytes = E.GetResult().ReadData();
    std::memcpy(pBuffer, Bytes.constData(), qMin<size_t>((size_t)Bytes.size(), BufferSize));
  }
  LOG_FileOnly(QStringLiteral("Plugin call to DEBUGGER_GetVar returns %1").arg(Result));
  return Result;
}

int _AddColumn(uint32_t hView, const char* sName) {
  // _Exec tests the handle as well; this earlier test is there for the log line.
  if (_ViewOf(hView) == nullptr) {
    LOG_FileOnly(QStringLiteral("Could not determine parent window of listview"));
    return -1;
  }
  return _Exec(hView, "AddColumn", {_Text(sName)});
}

int _AddRow(uint32_t hView) {
  return _Exec(hView, "AddRow", {});
}

int _ClearListView(uint32_t hView) {
  // Clearing is a window function of its own and not a command, so the handle and thread checks of
  // _Exec are repeated here.
  const OSPLUGIN_LISTVIEW* pView = _ViewOf(hView);
  if (pView == nullptr) return -1;
  if (_OnGuiThread()) pView->pfClear();
  return 0;
}

int _RemoveColumn(uint32_t hView, uint32_t Column) {
  return _Exec(hView, "RemoveColumn", {Column});
}

int _RemoveRow(uint32_t hView, uint32_t Row) {
  return _Exec(hView, "RemoveRow", {Row});
}

int _GetCellText(uint32_t hView, uint32_t Row, uint32_t Column, char* pBuffer,
                 uint32_t BufferSize) {
  const OSPLUGIN_LISTVIEW* pView = _ViewOf(hView);
  if (pView == nullptr) return -1;
  if (pBuffer == nullptr || BufferSize == 0) return 0;
  const QByteArray Text = pView->pfGetCellText((int)Row, (int)Column).toUtf8();
  // One byte is held back for the terminator: "Running" with BufferSize 5 gives "Runn" and the 0,
  // and BufferSize 1 gives the empty text. The cut counts UTF-8 bytes, not characters.
  const size_t n = qMin<size_t>((size_t)Text.size(), BufferSize - 1);
  std::memcpy(pBuffer, Text.constData(), n);
  pBuffer[n] = 0;
  return 0;
}

int _GetColumnCount(uint32_t hView) {
  const OSPLUGIN_LISTVIEW* pView = _ViewOf(hView);
  return pView != nullptr ? pView->pfGetColumnCount() : -1;
}

int _GetColumnIndex(uint32_t hView, const char* sName) {
  const OSPLUGIN_LISTVIEW* pView = _ViewOf(hView);
  // -1 means either a refused handle or a name that no column has.
  return pView != nullptr ? pView->pfGetColumnIndex(_Text(sName)) : -1;
}

int _GetRowCount(uint32_t hView) {
  const OSPLUGIN_LISTVIEW* pView = _ViewOf(hView);
  return pView != nullptr ? pView->pfGetRowCount() : -1;
}

int _SetValue(uint32_t hView, uint32_t Row, uint32_t Column, const char* sText) {
  return _Exec(hView, "SetValue", {Row, Column, _Text(sText)});
}

int _SetIcon(uint32_t hView, uint32_t Row, uint32_t Column, const char* sIconFile) {
  return _Exec(hView, "SetIcon", {Row, Column, _Text(sIconFile)});
}

int _SetColumnWidth(uint32_t hView, uint32_t Column, uint32_t Width) {
  return _Exec(hView, "SetColumnWidth", {Column, Width});
}

int _SetSelectedRow(uint32_t hView, uint32_t Row) {
  return _Exec(hView, "SetSelectedRow", {Row});
}

// The initialisers are positional and must follow the member order of DEBUGGER_API. The compiler
// notices a swap only when the signatures differ: _RemoveColumn, _RemoveRow and _SetSelectedRow
// could change places silently, and the plug-in would then call the wrong service.
const DEBUGGER_API _DebuggerApi = {
    OSPLUGIN_DEBUGGER_API_COUNT,
    0,
    _GetSymInfo,
    _ReadMem,
    _GetListViewHandle,
    _GetVar,
    _AddColumn,
    _AddRow,
    _ClearListView,
    _RemoveColumn,
    _RemoveRow,
    _GetCellText,
    _GetColumnCount,
    _GetColumnIndex,
    _GetRowCount,
    _SetValue,
    _SetIcon,
    _SetColumnWidth,
    _SetSelectedRow,
};

} // namespace

const DEBUGGER_API* OSPLUGIN_GetDebuggerAPI() {
  return &_DebuggerApi;
}

void OSPLUGIN_SetListView(const OSPLUGIN_LISTVIEW* pView) {
  _pView = pView;
}

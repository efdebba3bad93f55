// The semihosting service: requests, answers, set-up, target memory helpers and the dialog.
#include "gui/windows/terminal/CSemiHost.h"

#include <QFile>
#include <cstring>

#include "core/coreif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/terminal/CSemihostSettingsDialog.h"
#include "gui/windows/terminal/CTerminalWindow.h"
#include "gui/windows/terminal/writef.h"
#include "script/action.h"
#include "symbols/symdb.h"

namespace {

enum : int {
  CONSOLE_ERROR = 14,    // console message class of errors
  CONSOLE_STANDARD = -1, // plain console text
  OP_NO_REPLY = 0x17,    // has no handler and gets no answer
  OP_EXIT = 0x18,        // SYS_EXIT
  STRING_MAX = 256,      // bytes of a target string read at once
  TRAP_INFO_SIZE = 512,  // bytes of the core plug-in's trap description
};

// The operations by number: name and handler. Numbers are taken as the device delivers them.
// clang-format off
#define SEMIHOST_OPS(X) \
  X(0x00, "SysIsConnected", _SysIsConnected) \
  X(0x01, "SysOpen",        _SysOpen) \
  X(0x02, "SysClose",       _SysClose) \
  X(0x03, "SysWriteC",      _SysWriteC) \
  X(0x04, "SysWrite0",      _SysWrite0) \
  X(0x05, "SysWrite",       _SysWrite) \
  X(0x06, "SysRead",        _SysRead) \
  X(0x07, "SysReadC",       _SysReadC) \
  X(0x08, "SysIsError",     _SysIsError) \
  X(0x09, "SysIsTty",       _SysIsTty) \
  X(0x0A, "SysSeek",        _SysSeek) \
  X(0x0C, "SysFlen",        _SysFlen) \
  X(0x0D, "SysTmpNam",      _SysTmpNam) \
  X(0x0E, "SysRemove",      _SysRemove) \
  X(0x0F, "SysRename",      _SysRename) \
  X(0x10, "SysClock",       _SysClock) \
  X(0x11, "SysTime",        _SysTime) \
  X(0x12, "SysSystem",      _SysSystem) \
  X(0x13, "SysErrno",       _SysErrno) \
  X(0x15, "SysGetCmdLine",  _SysGetCmdLine) \
  X(0x16, "SysHeapInfo",    _SysHeapInfo) \
  X(0x18, "SysExit",        _SysExit) \
  X(0x30, "SysElapsed",     _SysElapsed) \
  X(0x31, "SysTickFreq",    _SysTickFreq) \
  X(0x40, "SysWriteF",      _SysWriteF)
// clang-format on

struct SEMIHOST_OP {
  U32 Op;                     // the operation number
  const char* sName;          // its name in log lines and status texts
  // Called with the parameter block's address and a pointer to the result. A negative return is an
  // error, OUTCOME_DONE has HandleRequest send the result at once, and another value leaves the
  // answer for later.
  CSemiHost::HANDLER Handler; // what serves it
};

// SEMIHOST_OPS expands here to one row per operation, so 0x05 gives {0x05, "SysWrite",
// &CSemiHost::_SysWrite}. The numbers have gaps, such as 0x0B and 0x14, so rows are searched by
// number and never indexed by it.
const SEMIHOST_OP _aOps[] = {
#define SEMIHOST_OP_ROW(Op, sName, Handler) {Op, sName, &CSemiHost::Handler},
    SEMIHOST_OPS(SEMIHOST_OP_ROW)
#undef SEMIHOST_OP_ROW
};

I32 _DeviceReadItem(U64 Addr, U32 Size, U32 Flags, U64* pValue) {
  return CDeviceDataManager::GetInstance()->ReadMemItem(Addr, Size, Flags, pValue);
}

I32 _DeviceRead(U64 Addr, U32 Count, U32 Flags, U8* pBuf, U8* pStatus) {
  return CDeviceDataManager::GetInstance()->ReadMem(Addr, nullptr, Count, 0, 0, Flags, pBuf,
                                                    pStatus);
}

// Queued without a completion callback and with no return value, so callers cannot learn here
// whether the bytes reached the target.
void _DeviceWrite(U64 Addr, U32 Count, const U8* pBytes, I8 AccessWidth, U32 Flags) {
  CDeviceDataManager::GetInstance()->WriteMemAsync(Addr, Count, pBytes, 0, AccessWidth, Flags,
                                                   nullptr);
}

void _DeviceWriteItem(U64 Addr, U32 Size, U64 Value, U32 Flags) {
  CDeviceDataManager::GetInstance()->WriteMemItemAsync(Addr, Size, &Value, Flags);
}

const CSemiHost::TARGET_MEM _DeviceMem = {&_DeviceReadItem, &_DeviceRead, &_DeviceWrite,
                                          &_DeviceWriteItem};
// One pointer shared by all the memory helpers below; SetTargetMem redirects it, and null there
// brings the device back. Only the pointer is kept, so a replacement table must outlive its use.
const CSemiHost::TARGET_MEM* _pMem = &_DeviceMem; // where target memory is read and written

// Compares all 64 bits of the number, and returns null for one that has no row.
const SEMIHOST_OP* _FindOp(U64 Op) {
  for (const SEMIHOST_OP& Row : _aOps) {
    if (Row.Op == Op) return &Row;
  }
  return nullptr;
}

const CORE_PLUGIN_API* _API() {
  return Core::GetPluginAPI();
}

QString _MsgText(MSG_ID Id, const char* sArg) {
  char ac[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac), sArg));
}

} // namespace

//
// The instance
//

// The settings live in the dialog's static store, so the dialog itself is made when first
// asked for (shown, or one of its actions run): the main window makes the service at start-up.
CSemiHost* CSemiHost::GetInstance() {
  static CSemiHost* s_pInstance = nullptr; // lives until the program ends
  if (s_pInstance == nullptr) s_pInstance = new CSemiHost();
  return s_pInstance;
}

CSemiHost::CSemiHost() = default;

// The service owns the dialog and the host files still open in _Files. Deleting a null dialog
// pointer does nothing, so one that was never made needs no test.
CSemiHost::~CSemiHost() {
  delete _pDialog.data();
  for (auto& Entry : _Files) {
    Entry.second->close();
    delete Entry.second;
  }
}

// Never null, so the result can go straight into a message format; an operation without a row,
// 0x17 among them, shows as "?".
const char* CSemiHost::GetOpName(U32 Op) {
  const SEMIHOST_OP* pRow = _FindOp(Op);
  return pRow != nullptr ? pRow->sName : "?";
}

// Goes through GetIfCreated, so merely asking does not bring a device into being.
bool CSemiHost::IsActive() {
  CDevice* pDevice = CDevice::GetIfCreated();
  return pDevice != nullptr && pDevice->IsSemihostSetUp();
}

CSemihostSettingsDialog* CSemiHost::GetSettingsDialog() {
  if (_pDialog.isNull()) _pDialog = new CSemihostSettingsDialog(GetMainWindowWidget());
  return _pDialog.data();
}

void CSemiHost::ShowSettingsDialog() {
  GetSettingsDialog()->exec();
}

void CSemiHost::ResetFileOpPermissions() {
  GetSettingsDialog()->ResetFileOpPermissions();
}

//
// Set-up
//

U64 CSemiHost::_GetHaltBPAddr() {
  // An address from the settings wins if the setting exists and is not ~0, which stands for
  // "none". Otherwise the symbol's address is used, and ~0 is returned when there is no such
  // symbol either.
  const U64 Setting = CSemihostSettingsDialog::GetSettingValue("BPAddress");
  if (CSemihostSettingsDialog::FindSetting("BPAddress") >= 0 && Setting != ~0ull) return Setting;
  const QSymList Syms =
      ELF_FindSymsByName(QStringLiteral("KORVAN_SEMIHOST_DebugHalt"), true, true, true, true, true);
  // Returns in the first pass: with several symbols of that name, the first one listed counts.
  for (ELF_SYM_HANDLE h : Syms) {
    return ELF_GetSymAddr(h, false);
  }
  return ~0ull;
}

// The plug-in's outcome decides whether semihosting counts as set up, while the return value is
// that of the SYS_WRITEF formatter alone. A caller that needs the first must ask IsActive.
int CSemiHost::Setup() {
  const QString Config = CSemihostSettingsDialog::GetConfigText();
  U64 BPAddr = _GetHaltBPAddr();
  // This mode overrides any address found. ~0 becomes -1 in the signed parameter below, the same
  // value Teardown writes to clear the breakpoint.
  if (CSemihostSettingsDialog::GetSettingValue("ModeBP") == 1) BPAddr = ~0ull;
  CDevice* pDevice = CDevice::GetInstance();
  pDevice->SetConfigParamAsync(DCP_SEMIHOST_BP_ADDR, (I64)BPAddr);
  const CORE_PLUGIN_API* pAPI = _API();
  // A plug-in that is absent or lacks the function counts as -1, like a reported failure. The
  // UTF-8 bytes are a temporary that is gone once the call has returned.
  const int r = pAPI != nullptr && pAPI->pfInitSemihosting != nullptr
                    ? pAPI->pfInitSemihosting(Config.toUtf8().constData())
                    : -1;
  pDevice->SetSemihostSetUp(r == 0);
  if (r == -1) {
    LOG_Error(QStringLiteral("Failed to initialize target-specific semihosting IO: target core "
                             "support plugin function 'InitSemihosting' returned error code"));
  }
  const int Fmt = InitWriteFFormatter();
  if (Fmt == -1) {
    LOG_Error(QStringLiteral("Failed to initialize semihosting for host formatting operation "
                             "SYS_WRITEF"));
  }
  return Fmt;
}

void CSemiHost::Teardown() {
  CDevice* pDevice = CDevice::GetInstance();
  pDevice->SetConfigParamAsync(DCP_SEMIHOST_BP_ADDR, -1);
  pDevice->SetSemihostSetUp(false);
  const CORE_PLUGIN_API* pAPI = _API();
  if (pAPI != nullptr && pAPI->pfExitSemihosting != nullptr) pAPI->pfExitSemihosting();
  // Drops the formatter's type and memory tables; Setup calls InitWriteFFormatter anew.
  HOSTFMT_Types = {};
  HOSTFMT_Mem = {};
}

//
// Requests
//

void CSemiHost::OnDeviceConnectDone(I32) {
  _Aborted = false;
}

void CSemiHost::OnDeviceResetDone(U64, I32) {
  _Aborted = false;
}

void CSemiHost::OnDeviceAboutToDisconnect() {
  // Raised before the connection goes, so that the read loops below stop early and HandleRequest
  // sends no answer. A finished connect or reset lowers it again.
  _Aborted = true;
}

void CSemiHost::OnDeviceSemihostingRequest(U64 Op, U64 ParamBlockAddr) {
  if (_Aborted) return;
  // ~0 marks a trap that could not be matched to an operation number.
  if (Op != ~0ull) return HandleRequest(Op, ParamBlockAddr);
  _OnUnknownTrap();
}

// The core plug-in's description of the trap, when it gives one, lets the user switch
// semihosting off and keep the target halted.
void CSemiHost::_OnUnknownTrap() {
  const CORE_PLUGIN_API* pAPI = _API();
  char acInfo[TRAP_INFO_SIZE] = {};
  const bool HasText = pAPI != nullptr && pAPI->pfGetSemihostingTrapInfo != nullptr &&
                       pAPI->pfGetSemihostingTrapInfo(acInfo, sizeof(acInfo)) > 0;
  // Only the answer 1 leaves the target halted. With no description, or any other answer, the
  // target is resumed below, as it would otherwise stay stopped at the trap.
  if (HasText && AskDisableSemihosting(QString::fromUtf8(acInfo)) == 1) {
    GetSettingsDialog()->DisableSemihosting();
    return;
  }
  CDevice::GetInstance()->ContinueAsync(0);
}

void CSemiHost::HandleRequest(U64 Op, U64 Block) {
  // A new request means the target left the old one: a terminal wait for it ends unanswered.
  if (CTerminalWindow* pTerminal = CTerminalWindow::GetIfCreated()) pTerminal->EndWaitForInput();
  _PendingOp = (int)Op;
  // Kept in a member because the answer may come later from DeliverInput, when the block's address
  // is no longer at hand.
  _ResultSize = _WordSize(Block);
  const char* sName = GetOpName((U32)Op);
  LOG_Info(_MsgText(MSG_SEMIHOST_OP, sName));
  if (Op == OP_NO_REPLY) return;
  // Preset to all ones, which reads as -1. An unsupported operation keeps it and, with the outcome
  // still OUTCOME_DONE, is answered with that failure value after the error text.
  U64 Result = ~0ull;
  int Outcome = OUTCOME_DONE;
  if (const SEMIHOST_OP* pRow = _FindOp(Op)) {
    Outcome = (this->*(pRow->Handler))(Block, &Result);
  } else {
    _PrintError(QStringLiteral("unsupported semihosting opcode ") + QString::number(Op));
  }
  // Tested before the outcome, because a helper cut short by the abort may have returned 0 as if
  // it had succeeded.
  if (_Aborted) {
    _PrintError(QStringLiteral("semihosting operation %1 aborted by user").arg(sName));
    return;
  }
  if (Outcome < 0) {
    _PrintError(
        QStringLiteral("semihosting operation %1 returned error code %2").arg(sName).arg(Outcome));
    return;
  }
  // An outcome that is neither negative nor OUTCOME_DONE leaves _PendingOp set, and DeliverInput
  // completes the operation when the text arrives.
  if (Outcome == OUTCOME_DONE) CompleteOperation((int)Op, Result);
  if (Op == OP_EXIT) {
    const bool Halt = CSemihostSettingsDialog::GetSettingValue("ExitMode") == 1;
    ACTION_Execute(ACTION_FindByCommandName(Halt ? QStringLiteral("Debug.Halt")
                                                 : QStringLiteral("Debug.Stop")));
  }
}

// The log gives the result as the target's register holds it: a 32-bit core gets the low word,
// read as the signed number the operations define (-1 a failure).
void CSemiHost::CompleteOperation(int Op, U64 Result) {
  char ac[MSG_TEXT_SIZE];
  // With a 4-byte word, 0xFFFFFFFF is logged as -1, not 4294967295. Only the log and status text
  // are narrowed; the device gets the full Result.
  const long long Logged = _ResultSize == 8 ? (long long)Result : (long long)(I32)(U32)Result;
  const QString Text = QString::fromUtf8(
      MSG_FormatPlain(MSG_SEMIHOST_DONE, ac, sizeof(ac), GetOpName((U32)Op), Logged));
  LOG_Info(Text);
  if (CStatusBar* pBar = CStatusBar::GetIfCreated()) pBar->SetStatusMessage(Text);
  _LastResult = Result;
  _nAnswers++;
  CDevice::GetInstance()->NotifySemihostResult(Result);
  // No operation waits any more, so input arriving after this matches neither case in DeliverInput
  // and is dropped.
  _PendingOp = -1;
}

// Finishes a waiting SysRead (0x06) or SysReadC (0x07). The read uses the address and length held
// in _InputAddr and _InputLength, which must be set before the wait begins.
void CSemiHost::DeliverInput(const QString& Text) {
  if (_PendingOp == 0x06) {
    const I64 r = _WriteTargetString(Text, _InputAddr, _InputLength);
    CompleteOperation(_PendingOp, (U64)(U32)r);
  } else if (_PendingOp == 0x07) {
    // Just the first character counts, and empty text gives 0. The byte is sign-extended: 0x41
    // stays 65, but 0xE9 becomes -23.
    const I64 c = Text.isEmpty() ? 0 : (I64)(I8)Text.at(0).toLatin1();
    CompleteOperation(_PendingOp, (U64)c);
  }
}

//
// Target memory
//

U32 CSemiHost::_WordSize(U64 Addr) const {
  // Any size other than 8 is treated as a 32-bit core.
  const U32 n = Core::GetAddrSize(Addr);
  return n == 8 ? 8u : 4u;
}

void CSemiHost::SetTargetMem(const TARGET_MEM* pMem) {
  _pMem = pMem != nullptr ? pMem : &_DeviceMem;
}

// Words lie one after another: with 4-byte words, word 2 of a block at 0x20000000 is read from
// 0x20000008. Returns -1 at the first short read, but 0 on an abort with the remaining words
// unfilled, so callers must look at _Aborted too.
int CSemiHost::_ReadParamWords(U64 Block, int Count, U64* paWords) {
  const U32 Flags = CDevice::GetInstance()->GetDefaultMemAccFlags();
  const U32 Size = _WordSize(Block);
  for (int i = 0; i < Count; i++) {
    if (_Aborted) return 0;
    U64 v = 0;
    if (_pMem->pfReadItem(Block + (U64)i * Size, Size, Flags, &v) != (I32)Size) return -1;
    paWords[i] = Size == 4 ? (U64)(U32)v : v;
  }
  return 0;
}

// Returns how many bytes from the start are good, not how many were read: for Count 8 with a
// non-zero status at index 5 it returns 5, and the bytes from there on must not be used.
U32 CSemiHost::_ReadTargetMem(U64 Addr, U32 Count, U8* pBuf) {
  if (Count == 0) return 0;
  QByteArray Status(Count, '\0');
  const I32 r = _pMem->pfRead(Addr, Count, CDevice::GetInstance()->GetDefaultMemAccFlags(), pBuf,
                              (U8*)Status.data());
  if (r <= 0) return 0;
  U32 Good = 0;
  while (Good < Count && Good < (U32)r && Status[Good] == 0)
    Good++;
  return Good;
}

void CSemiHost::_WriteTargetMem(U64 Addr, U32 Count, const U8* pBytes) {
  if (Count == 0) return;
  _pMem->pfWrite(Addr, Count, pBytes, 0, CDevice::GetInstance()->GetDefaultMemAccFlagsAt(Addr));
}

void CSemiHost::_WriteTargetItem(U64 Addr, U32 Size, U64 Value) {
  _pMem->pfWriteItem(Addr, Size, Value, CDevice::GetInstance()->GetDefaultMemAccFlagsAt(Addr));
}

// Fills pBuf, which must hold STRING_MAX bytes, and returns the length without adding a
// terminator. A string with no zero in its first 256 bytes is cut there, and an unreadable tail
// yields what was gathered before it.
U32 CSemiHost::_ReadTargetString(U64 Addr, char* pBuf) {
  U32 Chunk = 128;
  int Retries = 0;
  U32 Total = 0;
  U8 ac[STRING_MAX];
  while (Total < STRING_MAX && !_Aborted) {
    const U32 n = qMin<U32>(STRING_MAX - Total, Chunk);
    // A short read is discarded and retried at half the size, so a string near the end of readable
    // memory can still be fetched. Sizes go 128, 64, 32, 16; the fourth failure in the whole
    // string ends the loop.
    if (_ReadTargetMem(Addr + Total, n, ac) < n) {
      Chunk /= 2;
      if (++Retries > 3 || Chunk == 0) break;
      continue;
    }
    const U8* pZero = (const U8*)memchr(ac, 0, n);
    const U32 Copy = pZero != nullptr ? (U32)(pZero - ac) : n;
    memcpy(pBuf + Total, ac, Copy);
    Total += Copy;
    if (pZero != nullptr) break;
  }
  return Total;
}

// Returns the part of Limit left unfilled, not counting the terminator: "hello" with Limit 8
// writes 6 bytes and returns 3. With Limit 5 the terminator is dropped and the result is 0. Empty
// text or a zero Limit writes nothing and gives -1.
I64 CSemiHost::_WriteTargetString(const QString& Text, U64 Addr, U64 Limit) {
  if (Limit == 0) return -1;
  const QByteArray Bytes = Text.toUtf8();
  if (Bytes.isEmpty()) return -1;
  QByteArray Out = Bytes;
  Out.append('\0');
  const U32 n = (U32)qMin<U64>((U64)Out.size(), Limit);
  _pMem->pfWrite(Addr, n, (const U8*)Out.constData(), (I8)SYSVAR_GetInt(VAR_ACCESS_WIDTH), 0);
  return (U64)Bytes.size() < Limit ? (I64)(Limit - (U64)Bytes.size()) : 0;
}

//
// Output
//

void CSemiHost::_PrintError(const QString& Text) {
  CConsoleWindow::AddText(Text, CONSOLE_ERROR);
}

void CSemiHost::_PrintInfo(const QString& Text) {
  CConsoleWindow::AddText(Text, CONSOLE_STANDARD);
}

void CSemiHost::_PrintToTerminal(const QString& Text) {
  CTerminalWindow::GetInstance()->AddErrorText(Text);
}

// The target access commands: registers and memory items by name or address, memory blocks
// read, filled, saved and loaded, the default access width, target power, chip erase, the
// address of a memory-mapped register, and Show.Memory. Reads are synchronous; writes are
// queued as device jobs.
#include <QDir>
#include <QFileInfo>
#include <new>
#include <vector>

#include "app/CMainWindow.h"
#include "app/CMainWindow_session_priv.h"
#include "app/cmdframe.h"
#include "core/codeimg.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/memcache.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/devjob.h"
#include "device/devsession.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CMemoryWindow.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "gui/windows/source/CFileFinder.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "script/yapi.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

// Command ids of this file, in the action table's order.
enum : int {
  ID_SHOW_MEMORY = ACTION_ID("Show.Memory"),
  ID_SET_REG = ACTION_ID("Target.SetReg"),
  ID_GET_REG = ACTION_ID("Target.GetReg"),
  // Only the two ends of each sized run are named. WriteU32 and WriteU16 lie between these two
  // ids, and the item size and the registration are both counted from the first id, so the four
  // must stay consecutive and run from the widest to the narrowest.
  ID_WRITE_U64 = ACTION_ID_WRITE_U64,
  ID_WRITE_U8 = ACTION_ID("Target.WriteU8"),
  ID_READ_U64 = ACTION_ID_READ_U64,
  ID_READ_U8 = ACTION_ID("Target.ReadU8"),
  ID_READ_MEMORY = ACTION_ID("Target.ReadMemory"),
  ID_FILL_MEMORY = ACTION_ID("Target.FillMemory"),
  ID_FILL_MEMORY_EX = ACTION_ID("Target.FillMemoryEx"),
  ID_SAVE_MEMORY = ACTION_ID("Target.SaveMemory"),
  ID_LOAD_MEMORY = ACTION_ID("Target.LoadMemory"),
  ID_SET_ACCESS_WIDTH = ACTION_ID("Target.SetAccessWidth"),
  ID_POWER_ON = ACTION_ID("Target.PowerOn"),
  ID_ERASE_CHIP = ACTION_ID("Target.EraseChip"),
  ID_REGISTER_ADDR = ACTION_ID("Register.Addr"),
};

const U64 MAX_BLOCK = 0x7FFFFFFF; // bytes of one buffer: a signed 32-bit count

// The item size of a sized read or write command: 8, 4, 2, 1 from its first id on.
U8 _ItemSize(int Id, int FirstId) {
  // For the write commands, WriteU64 is offset 0 and gives 8, and WriteU8 is offset 3 and gives 8
  // >> 3 = 1. An id outside the run of four would give a useless size or an invalid shift.
  return (U8)(8 >> (Id - FirstId));
}

// The trailing extra argument (reset flag or zone) at Index; empty when not given.
QString _Extra(const QStringList& Args, int Index) {
  return Args.value(Index).trimmed();
}

// A missing argument or a text that is no boolean counts as false and raises no error. Ok is read
// only after StrToBool has filled it, which the left-to-right order of && ensures.
bool _ResetFlag(const QStringList& Args, int Index) {
  bool Ok = false;
  return StrConv::StrToBool(_Extra(Args, Index), &Ok) && Ok;
}

// StrConv::StrToInt in base 16 (unit suffixes allowed), within 64 bits.
bool _ParseHexUnits(const QString& Text, U64* pValue) {
  bool Ok = false;
  // The output is written even when the parse fails, so callers must go by the return value.
  const I64 v = StrConv::StrToInt(Text.trimmed(), 16, &Ok);
  *pValue = (U64)v;
  return Ok;
}

// The highest address of the target's address size; all ones while it is not known.
U64 _MaxTargetAddr() {
  const U32 n = Core::Info.DefaultAddrSize;
  // A size of 4 gives (1 << 32) - 1 = 0xFFFFFFFF. Sizes of 8 and up are caught before the shift,
  // because shifting a 64-bit value by 64 is undefined.
  return n == 0 || n >= 8 ? ~0ULL : (1ULL << (8 * n)) - 1;
}

// Whether [Addr, Addr + Size) stays inside the address space.
bool _RangeFits(U64 Addr, U64 Size) {
  const U64 Max = _MaxTargetAddr();
  // Written with Size - 1 and Max - Addr so that nothing wraps, as Addr + Size could. With 32-bit
  // addresses, 4 bytes at 0xFFFFFFFC fit (3 <= 3) but 5 do not. An empty range fits at any
  // address, even one above the maximum.
  return Size == 0 || (Addr <= Max && Size - 1 <= Max - Addr);
}

// An empty zone becomes a null pointer. Otherwise the pointer refers into the caller's byte array,
// which must therefore be a named variable that outlives the call and not a temporary.
const char* _Zone(const QByteArray& Zone) {
  return Zone.isEmpty() ? nullptr : Zone.constData();
}

CDevice* _Device() {
  return MAINWIN_Device();
}

bool _IsConnected() {
  return MAINWIN_IsConnected();
}

// Null until register window 0 exists, so register access by name depends on that window.
CRegistersDataModel* _RegisterModel() {
  CRegisterWindow* pWindow = CRegisterWindow::GetInstance(0);
  return pWindow != nullptr ? pWindow->GetRegistersModel() : nullptr;
}

// Target.SetReg and Target.GetReg.
void _RunRegAccess(int Id) {
  CDevice* pDevice = _Device();
  // Must come before the halt check, which dereferences the device pointer without a null check of
  // its own.
  if (!_IsConnected()) return CMDFRAME_SetError(Id, MSG_NOT_CONNECTED);
  if (!pDevice->IsHalted()) return CMDFRAME_SetError(Id, MSG_PROGRAM_RUNNING);
  const QStringList Args = ACTION_GetArgs(Id);
  const bool Set = Id == ID_SET_REG;
  const QString Name = Args.value(0).trimmed();
  U64 Value = 0;
  // The value is parsed before anything is recorded or written, so a malformed number leaves the
  // register untouched.
  if (Set && !CMDFRAME_ParseAuto(Args.value(1).trimmed(), &Value))
    return CMDFRAME_SetError(Id, MSG_NOT_A_NUMBER, Args.value(1));
  // SetReg has a name and a value before the flag, GetReg only a name, hence the different index.
  const bool Reset = _ResetFlag(Args, Set ? 2 : 1);
  if (Set) {
    ACTION_SetArgVariants(Id, Name, Args.value(1));
    ACTION_SetResultValue(Id, 0);
  } else {
    ACTION_SetArgVariants(Id, Name);
  }
  const QByteArray Utf8 = Name.toUtf8();
  const int r = Set ? CMainWindow::_WriteTargetReg(Utf8.constData(), Value)
                    : CMainWindow::_ReadTargetReg(Utf8.constData(), &Value);
  // Only the write helper returns -2, when its access guard refuses. Every other failure, such as
  // an unknown name or a missing model, arrives as -1 and is reported as an invalid parameter.
  if (r == -2) return CMDFRAME_SetError(Id, MSG_REGS_NOT_READY, Name);
  if (r < 0) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Name);
  if (!Set) ACTION_SetResultValue(Id, (I64)Value);
  if (Reset) ACTION_ResetArgs(Id);
}

// Target.WriteU8 .. WriteU64.
void _RunWriteItem(int Id) {
  if (!_IsConnected()) return CMDFRAME_SetError(Id, MSG_NOT_CONNECTED);
  const QStringList Args = ACTION_GetArgs(Id);
  ACTION_SetArgVariants(Id, Args.value(0), Args.value(1));
  U64 Addr = 0, Value = 0;
  if (!CMDFRAME_ParseHex(Args.value(0).trimmed(), &Addr))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(0));
  if (!CMDFRAME_ParseAuto(Args.value(1).trimmed(), &Value))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(1));
  const U8 Size = _ItemSize(Id, ID_WRITE_U64);
  // The whole item has to fit, not just its first byte: with 32-bit addresses a WriteU32 at
  // 0xFFFFFFFE is refused, as 3 > 1.
  if (!_RangeFits(Addr, Size)) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(0));
  // The helper's result is not looked at because it is 0 in every case. The command ends once the
  // write is handed over, so an error on the target does not show up here.
  CMainWindow::_WriteTargetMemItem(Addr, Size, &Value);
  if (_ResetFlag(Args, 2)) ACTION_ResetArgs(Id);
}

// Target.ReadU8 .. ReadU64.
void _RunReadItem(int Id) {
  // There is no connection check on purpose of the helper's fallback: offline, _ReadTargetMemItem
  // answers from the cache or the program file.
  const QStringList Args = ACTION_GetArgs(Id);
  ACTION_SetArgVariants(Id, Args.value(0));
  U64 Addr = 0;
  if (!CMDFRAME_ParseHex(Args.value(0).trimmed(), &Addr))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(0));
  const U8 Size = _ItemSize(Id, ID_READ_U64);
  if (!_RangeFits(Addr, Size)) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(0));
  QByteArray Item(Size, '\0');
  const int r = CMainWindow::_ReadTargetMemItem(Addr, Size, Item.data());
  if (r < 0) CMDFRAME_SetError(Id, MSG_MEM_READ_FAILED, Args.value(0));
  // Data and value are set on failure too. The value is then -1, otherwise the number of bytes
  // read, so a script tells the two apart by the sign.
  ACTION_SetResultData(Id, Item);
  ACTION_SetResultValue(Id, r);
  if (r >= 0 && _ResetFlag(Args, 1)) ACTION_ResetArgs(Id);
}

// Target.ReadMemory: the valid prefix of the block.
void _RunReadMemory(int Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  ACTION_SetArgVariants(Id, Args.value(0), Args.value(1));
  U64 Addr = 0, Size = 0;
  if (!_ParseHexUnits(Args.value(0), &Addr)) {
    CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(0));
    return ACTION_SetResultValue(Id, -1);
  }
  if (!CMDFRAME_ParseAuto(Args.value(1).trimmed(), &Size) || Size > MAX_BLOCK)
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(1));
  if (!_RangeFits(Addr, Size)) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(0));
  // An empty block succeeds with no data. Without this branch it would end in the read error
  // below, since its valid prefix is 0 as well.
  if (Size == 0) {
    ACTION_SetResultData(Id, QByteArray());
    return ACTION_SetResultValue(Id, 0);
  }
  QByteArray Data, Status;
  try {
    Data.resize((qsizetype)Size);
    // Every byte starts as not cached, so one whose status the read never sets cannot be counted
    // as valid.
    Status.fill((char)MEMCACHE_NOT_CACHED, (qsizetype)Size);
  } catch (const std::bad_alloc&) {
    return CMDFRAME_SetError(Id, MSG_OUT_OF_MEMORY);
  }
  CDevice* pDevice = _Device();
  const U32 Flags = pDevice != nullptr ? pDevice->GetDefaultMemAccFlags() : 0;
  const I32 n = CDeviceDataManager::GetInstance()->ReadMem(Addr, nullptr, (U32)Size, 0, 0, Flags,
                                                           (U8*)Data.data(), (U8*)Status.data());
  // Only the unbroken run of valid bytes from the start is returned. If 16 bytes are read and the
  // one at offset 10 is not valid, the result is 10 bytes, even if later ones are good. A negative
  // count from ReadMem is raised to 0 and ends in the read error.
  qsizetype Prefix = 0;
  while (Prefix < (qsizetype)std::max<I32>(n, 0) && Status[Prefix] == (char)MEMCACHE_VALID)
    Prefix++;
  if (Prefix == 0) return CMDFRAME_SetError(Id, MSG_MEM_READ_FAILED);
  Data.truncate(Prefix);
  ACTION_SetResultData(Id, Data);
  ACTION_SetResultValue(Id, Prefix);
  if (_ResetFlag(Args, 2)) ACTION_ResetArgs(Id);
}

// Target.FillMemory and Target.FillMemoryEx: a pattern of the value's low bytes.
void _RunFill(int Id) {
  const bool Ex = Id == ID_FILL_MEMORY_EX;
  const QStringList Args = ACTION_GetArgs(Id);
  // Also the index of the optional zone, which follows the last required argument: 3 for
  // FillMemory, 4 for FillMemoryEx. The fill value is the argument just before it.
  const int NumArgs = Ex ? 4 : 3;
  if (Args.size() < NumArgs) ACTION_SetResultValue(Id, -1);
  const bool Connected = _IsConnected();
  // No return here: the arguments are still checked, so a malformed one is reported with its own
  // error even without a connection.
  if (!Connected) CMDFRAME_SetError(Id, MSG_NOT_CONNECTED);
  U64 Addr = 0, Size = 0, Width = 1, Value = 0;
  if (!_ParseHexUnits(Args.value(0), &Addr))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(0));
  if (!CMDFRAME_ParseAuto(Args.value(1).trimmed(), &Size) || Size > 0xFFFFFFFFull)
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(1));
  if (Ex && !CMDFRAME_ParseAuto(Args.value(2).trimmed(), &Width))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(2));
  const QString ValueText = Args.value(NumArgs - 1).trimmed();
  if (!CMDFRAME_ParseAuto(ValueText, &Value) || (!Ex && Value > 0xFFFFFFFFull))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(NumArgs - 1));
  Width &= 0xFF;
  // Zero has to be refused here because the pattern loop takes the index modulo the width. The
  // upper limit of 8 keeps its shift at 56 bits or less.
  if (Width != 1 && Width != 2 && Width != 3 && Width != 4 && Width != 8)
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(2));
  if (!_RangeFits(Addr, Size)) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(0));
  // Two limits apply to the size: one beyond 32 bits was already refused as an invalid parameter,
  // while one from 0x80000000 to 0xFFFFFFFF is a valid number but too large for one buffer.
  if (Size > MAX_BLOCK) return CMDFRAME_SetError(Id, MSG_OUT_OF_MEMORY);
  const QByteArray Zone = _Extra(Args, NumArgs).toUtf8();
  if (Size != 0) {
    std::vector<U8> Buffer;
    try {
      Buffer.resize((size_t)Size);
    } catch (const std::bad_alloc&) {
      return CMDFRAME_SetError(Id, MSG_OUT_OF_MEMORY);
    }
    // The lowest byte goes first, whatever the target's byte order. Value 0x1234 with width 2
    // gives 34 12 34 12, and width 3 with 0xAABBCC gives CC BB AA CC. FillMemory keeps width 1, so
    // only the low byte of its value is used.
    for (size_t i = 0; i < Buffer.size(); i++)
      Buffer[i] = (U8)(Value >> (8 * (i % Width)));
    CDevice* pDevice = _Device();
    const U32 Flags = pDevice != nullptr ? pDevice->GetDefaultMemAccFlagsAt(Addr) : 0;
    // The access width comes from the system variable that Target.SetAccessWidth stores. It is
    // separate from the pattern width, which only shapes the buffer.
    CDeviceDataManager::GetInstance()->WriteMemAsync(
        Addr, (U32)Size, Buffer.data(), 0, (I8)SYSVAR_GetInt(VAR_ACCESS_WIDTH), Flags, _Zone(Zone));
  }
  if (Ex)
    ACTION_SetArgVariants(Id, Args.value(0), Args.value(1), Args.value(2), Args.value(3));
  else
    ACTION_SetArgVariants(Id, Args.value(0), Args.value(1), Args.value(2));
  // Set once more after the argument variants, so that the missing connection is still reported at
  // the end of the command.
  if (!Connected) CMDFRAME_SetError(Id, MSG_NOT_CONNECTED);
  ACTION_SetResultValue(Id, 0);
}

// Target.SaveMemory: the bytes of the range as a raw file; the target is read before the file
// is touched.
void _RunSaveMemory(int Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  if (Args.size() < 3) return;
  if (!_IsConnected()) return CMDFRAME_SetError(Id, MSG_NOT_CONNECTED);
  const QString Given = Args.value(0);
  const QString Path = CFileFinder::ExpandPath(StrConv::RemoveQuotes(Given.trimmed()));
  // Checked before the addresses are parsed and long before the read, so an unusable name costs no
  // target access.
  if (!YFile::IsValidFilePath(Path)) return CMDFRAME_SetError(Id, MSG_INVALID_FILENAME, Given);
  U64 Addr = 0, Size = 0;
  if (!_ParseHexUnits(Args.value(1), &Addr))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(1));
  if (!CMDFRAME_ParseAuto(Args.value(2).trimmed(), &Size))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(2));
  if (!_RangeFits(Addr, Size)) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(1));
  // Nothing to save is no file: the size is what is wrong.
  if (Size == 0) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(2));
  if (Size > MAX_BLOCK) return CMDFRAME_SetError(Id, MSG_OUT_OF_MEMORY);
  QByteArray Data;
  try {
    Data.fill('\0', (qsizetype)Size);
  } catch (const std::bad_alloc&) {
    return CMDFRAME_SetError(Id, MSG_OUT_OF_MEMORY);
  }
  const QByteArray Zone = _Extra(Args, 3).toUtf8();
  const U32 Flags = _Device()->GetDefaultMemAccFlags();
  const I32 n = CDeviceDataManager::GetInstance()->ReadMem(Addr, _Zone(Zone), (U32)Size, 0, 0,
                                                           Flags, (U8*)Data.data(), nullptr);
  // Unlike Target.ReadMemory, a partial read is no success: either the full range goes into the
  // file or the file is not written. The cast is exact because Size is at most 0x7FFFFFFF here.
  if (n != (I32)Size) return CMDFRAME_SetError(Id, MSG_MEM_READ_FAILED);
  // A failed write leaves an existing file as it was; the log names the file and the reason.
  if (!YFile::PrepareOutputDir(Path) || !YFile::WriteFileSafely(Path, Data))
    return CMDFRAME_SetError(Id, MSG_MEM_SAVE_FAILED);
  ACTION_SetArgVariants(Id, Path, Args.value(1), Args.value(2));
}

// Target.SetAccessWidth: a constant or a number, stored as it is.
void _RunSetAccessWidth(int Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Text = ACTION_GetArgs(Id).value(0).trimmed();
  const I64 Value = CMDFRAME_GetConstValue(Text);
  // -1 is the sign for a text that is neither, so it cannot be stored as a width.
  if (Value == -1) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Text);
  SYSVAR_SetInt(VAR_ACCESS_WIDTH, Value);
}

// Target.PowerOn: VAR_TARGET_POWER_ON through Edit.SysVar.
void _RunPowerOn(int Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Text = ACTION_GetArgs(Id).value(0).trimmed();
  bool Ok = false;
  const bool On = StrConv::StrToBool(Text, &Ok);
  // A text that is no boolean is refused here; without the check it would be passed on as a power
  // setting nobody asked for.
  if (!Ok) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Text);
  ACTION_ExecEditSysVar(VAR_TARGET_POWER_ON, On ? 1 : 0, true);
}

// Target.EraseChip: one queued erase job.
void _RunEraseChip(int Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  CDevice* pDevice = _Device();
  // The empty initializer zeroes every field, so only the job type has to be filled in.
  DEVICE_JOB Job = {};
  Job.JobType = JT_ERASE_CHIP;
  // Success means the job was queued, not that the chip is erased. The error covers only a missing
  // device or a refused job.
  if (pDevice == nullptr || pDevice->ScheduleJob(&Job, CDevice::PRIO_DEFAULT) < 0)
    CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
}

// Register.Addr: the first memory range of the registers of that name; -1 for none.
void _RunRegisterAddr(int Id) {
  // Set first, so that each early return below leaves -1 as the answer.
  ACTION_SetResultValue(Id, -1);
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const CRegisterWindow* pWindow = CRegisterWindow::GetInstance(0);
  if (pWindow == nullptr) return;
  const QAddrRanges Ranges = pWindow->GetRegisterMemRanges(ACTION_GetArgs(Id).value(0).trimmed());
  if (!Ranges.isEmpty()) ACTION_SetResultValue(Id, (I64)Ranges[0].Start);
}

} // namespace

//
// Guards and item access
//

bool CMainWindow::_CanAccessTargetMemory() {
  return YAPI_CanAccessTargetMemory(); // one rule for commands and scripts
}

// Refuses while the application exits or the device is not running. Without a connection it allows
// the access, since the halt rule concerns a connected target only. The last case, connected but
// not reported halted, is the one refusal that is logged.
bool CMainWindow::_CanAccessTargetRegs() {
  if (DEVSESSION_IsAppExiting()) return false;
  CDevice* pDevice = _Device();
  if (pDevice == nullptr || !pDevice->isRunning()) return false;
  if (!pDevice->IsConnected() || pDevice->IsHaltReported()) return true;
  LOG_Warning(
      QStringLiteral("Invalid command usage: cannot access target register(s): target not halted"));
  return false;
}

// Returns 0 for success, -2 when the access guard refuses, and -1 for everything else. The name
// and the model are checked before the guard, so an empty name gives -1 even while the target
// runs. The model reports success as nonzero, which is turned round here.
int CMainWindow::_WriteTargetReg(const char* sName, U64 Value) {
  if (sName == nullptr || sName[0] == '\0') return -1;
  CRegistersDataModel* pModel = _RegisterModel();
  if (pModel == nullptr) return -1;
  if (!_CanAccessTargetRegs()) return -2;
  const REG_ITEM* pItem = pModel->FindRegister(QString::fromUtf8(sName), 0);
  if (pItem == nullptr) return -1;
  return pModel->WriteRegisterValue(pItem, Value) != 0 ? 0 : -1;
}

// Clears the output first, so the caller has a defined 0 on every failure. It does not ask
// _CanAccessTargetRegs: Target.GetReg checks for a halted target itself, and any other caller has
// to decide that on its own.
int CMainWindow::_ReadTargetReg(const char* sName, U64* pValue) {
  if (pValue == nullptr) return -1;
  *pValue = 0;
  if (sName == nullptr || sName[0] == '\0') return -1;
  CRegistersDataModel* pModel = _RegisterModel();
  if (pModel == nullptr) return -1;
  const REG_ITEM* pItem = pModel->FindRegister(QString::fromUtf8(sName), 0);
  if (pItem == nullptr) return -1;
  return pModel->ReadRegisterValue(pItem, pValue) != 0 ? 0 : -1;
}

// Without a connection, what the memory image cache holds, else the bytes of the opened
// program file (the code image), as a host-order value like the cache gives.
int CMainWindow::_ReadTargetMemItem(U64 Addr, U32 Size, void* pData) {
  // Other sizes are refused before pData is written. The caller must provide at least Size bytes.
  if (pData == nullptr || (Size != 1 && Size != 2 && Size != 4 && Size != 8)) return -1;
  CDeviceDataManager* pManager = CDeviceDataManager::GetInstance();
  if (!_IsConnected()) {
    // The cache comes first because it may hold something other than the program file. The image
    // is used only if the cache does not report the item as valid.
    if (pManager->ReadMemItemFromCache(Addr, Size, pData) == MEMCACHE_VALID) return (int)Size;
    const U8* pImage = CODEIMG_GetHostPtr(Addr, Size);
    if (pImage == nullptr) return -1;
    U8* pOut = static_cast<U8*>(pData);
    const bool Big = ELF_GetEndianess() == 1;
    // The image holds bytes in target order. For a big-endian program they are reversed: 12 34 56
    // 78 is stored as 78 56 34 12, which a little-endian host reads as 0x12345678. Little-endian
    // bytes are copied straight through.
    for (U32 i = 0; i < Size; i++)
      pOut[i] = pImage[Big ? Size - 1 - i : i];
    return (int)Size;
  }
  if (!_CanAccessTargetMemory()) return -1;
  const I32 r = pManager->ReadMemItem(Addr, Size, _Device()->GetDefaultMemAccFlags(), pData);
  // A short read counts as a failure, so callers see either the full size or -1.
  return r == (I32)Size ? (int)Size : -1;
}

// Queues the write and returns 0 regardless of its outcome. The access flags are looked up for
// this address, unlike in the read path, which takes the general default.
int CMainWindow::_WriteTargetMemItem(U64 Addr, int Size, const U64* pValue) {
  CDevice* pDevice = _Device();
  const U32 Flags = pDevice != nullptr ? pDevice->GetDefaultMemAccFlagsAt(Addr) : 0;
  CDeviceDataManager::GetInstance()->WriteMemItemAsync(Addr, (U32)Size, pValue, Flags);
  return 0;
}

//
// Bodies that need the main window
//

// Target.LoadMemory: the data file downloaded with its lowest block at the address.
void CMainWindow::_RunLoadMemory(int Id) {
  if (!_IsConnected()) return CMDFRAME_SetError(Id, MSG_NOT_CONNECTED);
  const QStringList Args = ACTION_GetArgs(Id);
  const QString Text = CFileFinder::ExpandPath(StrConv::RemoveQuotes(Args.value(0).trimmed()));
  const QString Path =
      Text.isEmpty() ? QString() : CFileFinder::GetInstance()->FindFile(Text, false);
  // A virtual file is accepted without existing on disk, so the disk is asked only when no virtual
  // file has that path.
  if (Path.isEmpty() || (YFile::FindVirtualFile(Path) == nullptr && !YFile::FileExists(Path)))
    return CMDFRAME_SetError(Id, MSG_FILE_NOT_FOUND, Path);
  U64 Addr = 0;
  if (!_ParseHexUnits(Args.value(1), &Addr))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(1));
  if (Addr > _MaxTargetAddr()) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(1));
  // The address reaches the download through this member, not as an argument. It is set only after
  // all checks have passed and put back to all ones right after the call, so that a later download
  // does not inherit it.
  m_BinLoadAddr = Addr;
  _Download(Path, _Extra(Args, 2), DM_MEMORY);
  m_BinLoadAddr = ~0ULL;
  ACTION_SetArgVariants(Id, Path, Args.value(1));
}

// Show.Memory: the range in the memory window that last had the focus, selected.
void CMainWindow::_RunShowMemory(int Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  U64 Addr = 0;
  U32 Size = 0;
  if (!CExpression::EvaluateAddress(Args.value(0).trimmed(), &Addr, &Size))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(0));
  U64 Given = 0;
  // A size given by the user replaces the one the expression yielded. A missing, malformed or zero
  // size keeps the expression's, and one beyond 32 bits is cut to 0xFFFFFFFF.
  if (CMDFRAME_ParseAuto(Args.value(1).trimmed(), &Given) && Given != 0)
    Size = (U32)std::min<U64>(Given, 0xFFFFFFFFull);
  // If the active index has no window, window 0 is taken. If that is missing too, the cast of a
  // null pointer gives null and the command ends quietly.
  CWindow* pWindow = m_MemoryWindows.value(m_ActiveMemoryWindow, m_MemoryWindows.value(0));
  CMemoryWindow* pMemory = qobject_cast<CMemoryWindow*>(pWindow);
  if (pMemory == nullptr) return;
  ShowDebugWindow(pMemory, false);
  pMemory->MoveToAddress(Addr);
  CHexEditor* pEditor = pMemory->GetEditor();
  pEditor->ClearSelection();
  // The selection starts at the editor's own cache address, not at Addr, so the move has to come
  // first. With size 0 the view moves and the old selection is simply cleared.
  if (Size != 0) pEditor->SelectRange(pEditor->Cache.Address, Size);
  ACTION_SetArgVariants(Id, Args.value(0));
}

// Ties the command ids to their bodies in two tables: free functions, which need no window, and
// member functions, which are called on the main window. A new command of this group needs a row
// in one of them.
void CMainWindow::_ConnectTargetCommands() {
  struct FREE_BODY {
    int First, Last;     // ids served
    void (*pfBody)(int); // body
  };
  static const FREE_BODY _aFree[] = {
      {ID_SET_REG, ID_GET_REG, &_RunRegAccess},
      {ID_WRITE_U64, ID_WRITE_U8, &_RunWriteItem},
      {ID_READ_U64, ID_READ_U8, &_RunReadItem},
      {ID_READ_MEMORY, ID_READ_MEMORY, &_RunReadMemory},
      {ID_FILL_MEMORY, ID_FILL_MEMORY_EX, &_RunFill},
      {ID_SAVE_MEMORY, ID_SAVE_MEMORY, &_RunSaveMemory},
      {ID_SET_ACCESS_WIDTH, ID_SET_ACCESS_WIDTH, &_RunSetAccessWidth},
      {ID_POWER_ON, ID_POWER_ON, &_RunPowerOn},
      {ID_ERASE_CHIP, ID_ERASE_CHIP, &_RunEraseChip},
      {ID_REGISTER_ADDR, ID_REGISTER_ADDR, &_RunRegisterAddr},
  };
  // Each row serves all ids from First to Last, so the row of the sized writes registers four
  // commands with two named ids. An id inserted into such a run would be given that body as well.
  for (const FREE_BODY& Row : _aFree) {
    for (int Id = Row.First; Id <= Row.Last; Id++)
      CMDBODY_Register(Id, Row.pfBody);
  }
  static const struct {
    int Id;
    void (CMainWindow::*pfBody)(int);
  } _aMember[] = {{ID_LOAD_MEMORY, &CMainWindow::_RunLoadMemory},
                  {ID_SHOW_MEMORY, &CMainWindow::_RunShowMemory}};
  for (const auto& Row : _aMember)
    CMDFRAME_RegisterMember(Row.Id, Row.pfBody);
}

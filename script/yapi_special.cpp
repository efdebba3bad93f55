// The script commands with implementations of their own: preferences and system variables,
// target memory access, the reset wait and the memory guard.
#include "script/yapi.h"
#include "script/yapi_priv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtGlobal>

#include <cstring>
#include <new>
#include <vector>

#include "core/cursor.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/devjob.h"
#include "device/devsession.h"
#include "script/projscript.h"

namespace {

enum : I32 {
  ID_EDIT_PREFERENCE = 21,
  ID_EDIT_SYSVAR = 22,
  ID_WRITE_U64 = 219, // then U32, U16, U8
  ID_READ_U64 = 223,  // then U32, U16, U8
  ID_READ_MEMORY = 227,
};

// The id of a read or write action of an item size; -1 for other sizes.
int _ItemActionId(int FirstId, U8 Size) {
  switch (Size) {
  case 8:
    return FirstId;
  case 4:
    return FirstId + 1;
  case 2:
    return FirstId + 2;
  case 1:
    return FirstId + 3;
  default:
    return -1;
  }
}

// The item size of a read or write action, 8 .. 1.
U8 _ItemSize(int FirstId, int Id) {
  return (U8)(8 >> (Id - FirstId));
}

U64 _ItemMask(U8 Size) {
  return Size >= 8 ? ~0ULL : (1ULL << (8 * Size)) - 1;
}

QVariant _FlagText(bool Flag) {
  return QLatin1String(Flag ? "true" : "false");
}

// Copies the smaller of Size and the action's result data into pDest.
void _CopyResultData(int Id, void* pDest, U32 Size) {
  const QByteArray Data = ACTION_GetResultData(Id);
  const U32 n = qMin(Size, (U32)Data.size());
  if (n > 0 && pDest != nullptr) memcpy(pDest, Data.constData(), n);
}

QString _ValueText(SYSVAR_ID Var, I64 Value) {
  return SYSVAR_GetValueText(Var, Value);
}

} // namespace

bool YAPI_CanAccessTargetMemory() {
  if (DEVSESSION_IsAppExiting()) return false;
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr || !pDevice->isRunning()) return false;
  if (!pDevice->IsConnected.load() || pDevice->IsHaltReported.load()) return true;
  if (pDevice->IsBMAAvailable()) return true;
  LOG_Warning(QStringLiteral("Invalid command usage: cannot access target memory: target not "
                             "halted and background memory access not supported"));
  return false;
}

I64 YAPI_WaitForReset(I64 Result) {
  QElapsedTimer Timer;
  Timer.start();
  const QString Timeout = QString::number(YAPI_RESET_TIMEOUT_MS);
  LOG_FileOnly(QStringLiteral("Entering DebugReset, Timeout=") + Timeout);
  while (DEVSESSION_GetStartupComplete() == 0) {
    if (Timer.hasExpired(YAPI_RESET_TIMEOUT_MS) || DEVSESSION_IsAppExiting()) {
      Result = -1;
      break;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::yieldCurrentThread();
  }
  LOG_FileOnly(QStringLiteral("Leaving DebugReset, Timeout=") + Timeout);
  return Result;
}

// Edit.Preference: runs Edit.Preference with the variable's name, its value text and both
// flags set; 0, or -1 for an unknown variable (nothing run).
I64 YAPI_EditPreferenceGen(const YAPI_ROW& Row, const I64* paArg) {
  const U32 Id = (U32)(I32)paArg[0];
  if (Id >= (U32)SYSVAR_COUNT) return YAPI_ToWidth(Row.Width, -1);
  const SYSVAR_ID Var = (SYSVAR_ID)Id;
  ACTION_Execute(ID_EDIT_PREFERENCE, QLatin1String(SYSVAR_GetName(Var)), _ValueText(Var, paArg[1]),
                 _FlagText(true), _FlagText(true));
  return 0;
}

// Edit.SysVar: sets the variable (a number, or for a text variable the script's text), then
// runs the action with its name and value text.
I64 YAPI_EditSysVarGen(const YAPI_ROW& Row, const I64* paArg) {
  const U32 Id = (U32)(I32)paArg[0];
  if (Id >= (U32)SYSVAR_COUNT) return YAPI_ToWidth(Row.Width, -1);
  const SYSVAR_ID Var = (SYSVAR_ID)Id;
  QVariant ValueText;
  if (!SYSVAR_IsString(Var)) {
    SYSVAR_SetInt(Var, paArg[1]);
    ValueText = _ValueText(Var, paArg[1]);
  } else if (PROJSCRIPT_CheckStringArg(paArg[1], "YAPI::EditSysVar")) {
    YAPI_MakeArgText('t', YAPI_PT_STR, paArg[1], &ValueText);
  } else {
    ValueText = _ValueText(Var, SYSVAR_GetInt(Var));
  }
  const I64 Result =
      ACTION_ExecuteFromScript(ID_EDIT_SYSVAR, QLatin1String(SYSVAR_GetName(Var)), ValueText);
  if (Result >= 0) YAPI_WaitForJob(Row.aJob[0], (Row.Flags & YAPI_F_GUI_EVENTS) != 0);
  return YAPI_ToWidth(Row.Width, Result);
}

// Target.ReadU8 .. ReadU64: the item zero-extended; all ones of its width when the whole
// item could not be read.
I64 YAPI_TargetReadGen(const YAPI_ROW& Row, const I64* paArg) {
  const U8 Size = _ItemSize(ID_READ_U64, Row.Id);
  U8 aItem[8] = {};
  const I64 Result = YAPI::TargetRead((U64)paArg[0], Size, aItem, false);
  if (Result != Size) return (I64)_ItemMask(Size);
  return (I64)CURSOR_Load(aItem, Size, false);
}

// Target.WriteU8 .. WriteU64: the value zero-extended from the command's width.
I64 YAPI_TargetWriteGen(const YAPI_ROW& Row, const I64* paArg) {
  const U8 Size = _ItemSize(ID_WRITE_U64, Row.Id);
  const I64 Result = YAPI::TargetWrite((U64)paArg[0], Size, (U64)paArg[1] & _ItemMask(Size), false);
  return YAPI_ToWidth(Row.Width, Result);
}

// Target.ReadMemory: reads into a buffer of its own; the bytes do not reach the script.
// Sizes beyond what a device job may carry are refused before anything is allocated.
I64 YAPI_TargetReadMemoryGen(const YAPI_ROW& Row, const I64* paArg) {
  const U32 Size = (U32)paArg[1];
  if (Size > (U32)DEVJOB_MAX_DYN_PARA_SIZE) return YAPI_ToWidth(Row.Width, -1);
  std::vector<U8> Buffer;
  try {
    Buffer.resize(Size);
  } catch (const std::bad_alloc&) {
    return YAPI_ToWidth(Row.Width, -1);
  }
  return YAPI_ToWidth(Row.Width, YAPI::TargetReadMemory((U64)paArg[0], Size, Buffer.data(), false));
}

I64 YAPI::TargetRead(U64 Addr, U8 Size, void* pDest, bool ResetArgs) {
  if (!YAPI_CanAccessTargetMemory()) return -1;
  const int Id = _ItemActionId(ID_READ_U64, Size);
  if (Id < 0) {
    qWarning("Unsupported read size");
    return -1;
  }
  QVariant AddrText;
  if (!YAPI_MakeArgText('a', YAPI_PT_I64, (I64)Addr, &AddrText)) return -1;
  const I64 Result = ACTION_ExecuteFromScript(Id, AddrText, _FlagText(ResetArgs));
  if (Result == Size) {
    YAPI_WaitForJob(JT_READ_MEM, false);
    _CopyResultData(Id, pDest, Size);
  }
  return Result;
}

I64 YAPI::TargetWrite(U64 Addr, U8 Size, U64 Value, bool ResetArgs) {
  if (!YAPI_CanAccessTargetMemory()) return -1;
  const int Id = _ItemActionId(ID_WRITE_U64, Size);
  if (Id < 0) {
    qWarning("Unsupported write size");
    return -1;
  }
  QVariant AddrText, ValueText;
  if (!YAPI_MakeArgText('a', YAPI_PT_I64, (I64)Addr, &AddrText)) return -1;
  YAPI_MakeArgText('h', YAPI_PT_I64, (I64)Value, &ValueText);
  const I64 Result = ACTION_ExecuteFromScript(Id, AddrText, ValueText, _FlagText(ResetArgs));
  if (Result >= 0) {
    YAPI_WaitForJob(JT_WRITE_MEM, false);
    YAPI_WaitForJob(JT_END_DOWNLOAD, false);
  }
  return Result;
}

I64 YAPI::TargetReadMemory(U64 Addr, U32 Size, void* pDest, bool ResetArgs) {
  QVariant AddrText, SizeText;
  YAPI_MakeArgText('h', YAPI_PT_I64, (I64)Addr, &AddrText);
  YAPI_MakeArgText('h', YAPI_PT_U32, (I64)Size, &SizeText);
  const I64 Result =
      ACTION_ExecuteFromScript(ID_READ_MEMORY, AddrText, SizeText, _FlagText(ResetArgs));
  if (Result >= 0) {
    YAPI_WaitForJob(JT_READ_MEM, false);
    _CopyResultData(ID_READ_MEMORY, pDest, Size);
  }
  return Result;
}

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
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "script/projscript.h"

namespace {

enum : I32 {
  ID_EDIT_SYSVAR = ACTION_ID_EDIT_SYSVAR,
  ID_WRITE_U64 = ACTION_ID_WRITE_U64,
  ID_READ_U64 = ACTION_ID_READ_U64,
  ID_READ_MEMORY = ACTION_ID("Target.ReadMemory"),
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

} // namespace

bool YAPI_CanAccessTargetMemory() {
  if (DEVSESSION_IsAppExiting()) return false;
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr || !pDevice->isRunning()) return false;
  if (!pDevice->IsConnected() || pDevice->IsHaltReported()) return true;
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
  if (!ACTION_ExecEditPreference((I32)paArg[0], paArg[1], true, true)) {
    return YAPI_ToWidth(Row.Width, -1);
  }
  return 0;
}

// Edit.SysVar: sets the variable (a number the variable takes, or for a text variable the
// script's text), then runs the action with its name and value text; a number that the
// variable does not take is left to the action to report.
I64 YAPI_EditSysVarGen(const YAPI_ROW& Row, const I64* paArg) {
  const SYSVAR* pVar = SYSVAR_GetEntry((I32)paArg[0]);
  if (pVar == nullptr) return YAPI_ToWidth(Row.Width, -1);
  QVariant ValueText;
  if (!SYSVAR_IsString(pVar)) {
    const bool Takes = SYSVAR_CheckValue(pVar, paArg[1]) == 0;
    if (Takes) SYSVAR_SetValue(pVar, paArg[1], false);
    ValueText = Takes ? SYSVAR_FormatValue(pVar, paArg[1]) : QString::number(paArg[1]);
  } else if (PROJSCRIPT_CheckStringArg(paArg[1], "YAPI::EditSysVar")) {
    YAPI_MakeArgText('t', YAPI_PT_STR, paArg[1], &ValueText);
    SYSVAR_SetValueFromText(pVar, ValueText.toString().toUtf8().constData(), false);
  } else {
    ValueText = SYSVAR_GetValueText(pVar);
  }
  const I64 Result =
      ACTION_ExecuteFromScript(ID_EDIT_SYSVAR, QLatin1String(pVar->sName), ValueText);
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
// Sizes beyond what a device job may carry are refused before anything is allocated, with the
// error the console shows for the command.
I64 YAPI_TargetReadMemoryGen(const YAPI_ROW& Row, const I64* paArg) {
  const U32 Size = (U32)paArg[1];
  auto Refuse = [&](const QString& Reason) {
    LOG_Error(QStringLiteral("Target.ReadMemory (0x%1, 0x%2): %3")
                  .arg((U64)paArg[0], 0, 16)
                  .arg(Size, 0, 16)
                  .arg(Reason));
    return YAPI_ToWidth(Row.Width, -1);
  };
  if (Size > (U32)DEVJOB_MAX_DYN_PARA_SIZE) {
    return Refuse(QStringLiteral("Invalid parameter: 0x%1 (more than 0x%2 bytes)")
                      .arg(Size, 0, 16)
                      .arg((U32)DEVJOB_MAX_DYN_PARA_SIZE, 0, 16));
  }
  std::vector<U8> Buffer;
  try {
    Buffer.resize(Size);
  } catch (const std::bad_alloc&) {
    return Refuse(QStringLiteral("Out of memory"));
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

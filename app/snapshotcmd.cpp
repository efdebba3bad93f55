// The debug snapshot commands: loading and saving a snapshot file, and the item commands of the
// project script's snapshot hooks.
#include "app/snapshotcmd.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstring>

#include "app/CSnapshotDialog.h"
#include "app/CSnapshotItem.h"
#include "app/cmdframe.h"
#include "core/coreif.h"
#include "core/memcache.h"
#include "core/msg.h"
#include "core/snapshot.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/devbp.h"
#include "gui/widgets/CWarningsDialog.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "gui/windows/source/CFileFinder.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"

namespace {

// The ids are enumerators, so ACTION_ID must yield a compile-time constant;
// SNAPSHOTCMD_RegisterBodies binds each of them to its body.
enum : int {
  SNAPSHOTCMD_ID_LOAD = ACTION_ID("Debug.LoadSnapshot"),
  SNAPSHOTCMD_ID_SAVE = ACTION_ID("Debug.SaveSnapshot"),
  SNAPSHOTCMD_ID_SAVE_REG = ACTION_ID("Snapshot.SaveReg"),
  SNAPSHOTCMD_ID_SAVE_U32 = ACTION_ID("Snapshot.SaveU32"),
  SNAPSHOTCMD_ID_LOAD_REG = ACTION_ID("Snapshot.LoadReg"),
  SNAPSHOTCMD_ID_LOAD_U32 = ACTION_ID("Snapshot.LoadU32"),
  SNAPSHOTCMD_ID_READ_REG = ACTION_ID("Snapshot.ReadReg"),
  SNAPSHOTCMD_ID_READ_U32 = ACTION_ID("Snapshot.ReadU32"),
};

enum : int {
  SNAPSHOTCMD_MAX_PATH = 2047,  // bytes of a path handed to the snapshot module
  SNAPSHOTCMD_SAVE_DECLINED = 2 // result value of a save not done
};

// No real register may have this id, as _RunSaveReg and SNAPSHOTCMD_GetRegData skip the register
// item when they see it.
const U32 _NO_REG = ~0u; // register id of a name that names no register

// Items added by command: kept with their data when a snapshot is loaded.
const U64 _ITEM_REG = SNAPSHOT_ITEM_CPU_REG | SNAPSHOT_ITEM_KEEP;         // 12
// _RunSaveReg and SNAPSHOTCMD_GetRegData build their items from the same constants, so an item
// being saved and the one used to look it up carry equal flags.
const U64 _ITEM_REG_RANGE = SNAPSHOT_ITEM_REG_RANGE | SNAPSHOT_ITEM_KEEP; // 10
const U64 _ITEM_U32 = SNAPSHOT_ITEM_MEMORY | SNAPSHOT_ITEM_KEEP;          // 9

const char _sRegMissing[] = "snapshot does not contain data for register ";
const char _sU32Missing[] = "snapshot does not contain 32 bit integer value @ ";

CDevice* _Device() {
  return CDevice::GetInstance();
}

// The path as the snapshot module takes it: UTF-8, cut to its length limit.
QByteArray _ModulePath(const QString& Path) {
  // The limit counts bytes, not characters, so the cut comes after the conversion to UTF-8.
  return Path.toUtf8().left(SNAPSHOTCMD_MAX_PATH);
}

U32 _Swap32(U32 v) {
  return __builtin_bswap32(v);
}

// A value in the target's byte order, as the bytes lie in memory; and back.
QByteArray _TargetBytes(U32 Value) {
  // The shifts below store the low byte first, so a big-endian target needs the swap: 0x12345678
  // becomes 0x78563412 and is stored as 12 34 56 78. Without the swap the bytes are 78 56 34 12.
  if (_Device()->IsBigEndian()) Value = _Swap32(Value);
  U8 ab[4] = {(U8)Value, (U8)(Value >> 8), (U8)(Value >> 16), (U8)(Value >> 24)};
  return QByteArray((const char*)ab, 4);
}

// Up to 8 bytes as a little-endian number, zero-extended.
U64 _LEValue(const QByteArray& Data, int MaxBytes) {
  U64 v = 0;
  const int n = std::min<int>(MaxBytes, (int)Data.size());
  // Runs from the last byte down so that byte 0 ends up lowest: the bytes 34 12 give 0x1234. Bytes
  // past MaxBytes are ignored, and empty data gives 0.
  for (int i = n - 1; i >= 0; i--)
    v = v << 8 | (U8)Data[i];
  return v;
}

// The message stands alone as the result text and goes to the snapshot warnings as a row.
void _SetMissing(int Id, const char* sText, const QString& Arg) {
  const QString Text = QString::fromLatin1(sText) + Arg;
  ACTION_SetResult(Id, Text);
  if (CWarningsDialog* pWarnings = CSnapshotDialog::GetInstance()->GetWarningsDialog())
    pWarnings->AddWarning(Text);
}

// The register argument in the first register window's model: its id and its memory ranges.
void _ResolveReg(const QString& Name, U32* pRegId, QAddrRanges* pRanges) {
  *pRegId = _NO_REG;
  pRanges->clear();
  CRegisterWindow* pWindow = CRegisterWindow::GetInstance(0);
  // Without a register window or a name the outputs stay at "none", which the callers treat like
  // an unknown register.
  if (pWindow == nullptr || Name.isEmpty()) return;
  // The id and the ranges are looked up independently, so a name may yield either, both or
  // neither.
  if (const REG_ITEM* pReg = pWindow->GetRegistersModel()->FindRegister(Name, 0))
    *pRegId = CRegistersDataModel::GetRegisterId(pReg);
  *pRanges = pWindow->GetRegisterMemRanges(Name);
}

QString _RegName(int Id) {
  // A missing argument gives an empty name. Trimming comes before the quotes are removed, so
  // blanks inside the quotes survive.
  return StrConv::RemoveQuotes(ACTION_GetArgs(Id).value(0).trimmed());
}

// The snapshot dialog in the mode asked for, run modally; its result.
int _RunDialog(bool Save) {
  // The callers go on only when the result is 1 and the dialog's path is not empty.
  CSnapshotDialog* pDialog = CSnapshotDialog::GetInstance();
  pDialog->SetSaveMode(Save);
  pDialog->OnFilePathInputChanged();
  QCoreApplication::processEvents();
  return pDialog->exec();
}

//
// Debug.LoadSnapshot and Debug.SaveSnapshot
//

void _RunLoad(I32 Id) {
  if (!ACTION_CheckArgCount(Id, 0)) return;
  const QString Arg =
      CFileFinder::ExpandPath(StrConv::RemoveQuotes(ACTION_GetArgs(Id).value(0).trimmed()));
  QString Path = Arg.isEmpty() ? QString() : CFileFinder::GetInstance()->FindFile(Arg, false);
  // The dialog opens both for a missing argument and for one the file finder returns no path for.
  if (Path.isEmpty()) {
    const int r = _RunDialog(false);
    Path = CSnapshotDialog::GetInstance()->GetFilePath();
    if (r != 1 || Path.isEmpty()) {
      ACTION_ResetArgs(Id);
      return;
    }
    // Puts the chosen path in as the command's argument, as if it had been given; quotes keep a
    // path with blanks in one piece.
    ACTION_SetArgVariants(Id, StrConv::QuoteIfBlanks(Path));
  }
  // Virtual files are asked for first because they need not exist on disk. The check also covers a
  // path that came from the dialog.
  if (YFile::FindVirtualFile(Path) == nullptr && !QFileInfo(Path).isFile())
    return CMDFRAME_SetError(Id, MSG_FILE_NOT_FOUND, Path);
  ACTION_SetResultValue(Id, 1);
  if (SNAPSHOT_Load(_ModulePath(Path).constData()) == -1) {
    // The error text is fetched through the shared message buffer, so nothing that writes to that
    // buffer may come between this call and the read below.
    SNAPSHOT_GetErrorText();
    ACTION_SetResult(Id, QString::fromUtf8(MSG_GetSharedBuf()));
  }
}

void _RunSave(I32 Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  U64 Flags = 0;
  // A missing or unreadable flags argument counts as 0, meaning that no flag is set.
  if (!CMDFRAME_ParseAuto(Args.value(1).trimmed(), &Flags)) Flags = 0;
  QString Path = CFileFinder::ExpandPath(StrConv::RemoveQuotes(Args.value(0).trimmed()));
  if (Path.isEmpty()) {
    CSnapshotDialog* pDialog = CSnapshotDialog::GetInstance();
    const int r = _RunDialog(true);
    Path = pDialog->GetFilePath();
    // The dialog's flags replace those of the argument, so flags given without a path have no
    // effect on the save.
    Flags = pDialog->GetFlags();
    if (r != 1 || Path.isEmpty()) {
      ACTION_SetResultValue(Id, SNAPSHOTCMD_SAVE_DECLINED);
      ACTION_ResetArgs(Id);
      return;
    }
  }
  if (!YFile::IsValidFilePath(Path)) {
    // The declined value is set after the error, so that it is the value that stands.
    CMDFRAME_SetError(Id, MSG_INVALID_FILENAME);
    ACTION_SetResultValue(Id, SNAPSHOTCMD_SAVE_DECLINED);
    return;
  }
  // The flags are cut to 32 bits here just as in the SNAPSHOT_Save call, so the arguments show
  // what was really used.
  ACTION_SetArgVariants(Id, StrConv::QuoteIfBlanks(Path), QString::number((U32)Flags));
  ACTION_SetResultValue(Id, 1);
  if (SNAPSHOT_Save(_ModulePath(Path).constData(), (U32)Flags) != 0) {
    SNAPSHOT_GetErrorText();
    ACTION_SetResult(Id, QString::fromUtf8(MSG_GetSharedBuf()));
  }
}

//
// Snapshot items
//

void _RunSaveReg(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  U32 RegId;
  QAddrRanges Ranges;
  _ResolveReg(_RegName(Id), &RegId, &Ranges);
  // A name is refused only when it gives neither an id nor a range; one of the two is enough.
  if (RegId == _NO_REG && Ranges.isEmpty()) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM);
  if (RegId != _NO_REG)
    CSnapshotItem::Append(CSnapshotItem(_ITEM_REG, RegId, Core::Info.RegSize), QByteArray());
  // Merging changes this local list alone; SNAPSHOTCMD_GetRegData hands out the ranges unmerged.
  Util::MergeRanges(Ranges, 0);
  for (const CAddrRange& r : Ranges)
    CSnapshotItem::Append(CSnapshotItem(_ITEM_REG_RANGE, r.Start, r.Size), QByteArray());
}

void _RunSaveU32(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QStringList Args = ACTION_GetArgs(Id);
  U64 Addr = 0, Value = 0;
  if (!CMDFRAME_ParseHex(Args.value(0).trimmed(), &Addr) ||
      !CMDFRAME_ParseHex(Args.value(1).trimmed(), &Value))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM);
  // The value is known now, so it is stored with the item, whereas _RunSaveReg appends its items
  // without data. The low 32 bits of the parsed value are kept, in the target's byte order.
  CSnapshotItem::Append(CSnapshotItem(_ITEM_U32, Addr, 4), _TargetBytes((U32)Value));
}

void _RunReadReg(I32 Id) {
  U32 RegId;
  QAddrRanges Ranges;
  QList<QByteArray> Data;
  if (!SNAPSHOTCMD_GetRegData(Id, &RegId, &Ranges, &Data)) return;
  // Only entry 0 is reported, and of that at most its first 8 bytes, read as little-endian.
  ACTION_SetResultValue(Id, (I64)_LEValue(Data.value(0), 8));
}

// A range back through the data manager: to the target when connected, else into the cache.
void _WriteRange(const CAddrRange& r, const QByteArray& Data) {
  if (Data.isEmpty() || r.Size == 0) return;
  CDevice* pDevice = _Device();
  U32 Flags = MAF_BEFORE_STARTUP | MAF_FROM_TARGET;
  // The access flags depend on the device: a halt around the write is requested unless the
  // capability is 1, and a start address in program code makes it a download.
  if (pDevice->GetBMACapability() != 1) Flags |= MAF_HALT_AROUND;
  if (pDevice->IsInProgCode(r.Start)) Flags |= MAF_DOWNLOAD;
  // The smaller size wins, so the write never reads past the stored bytes: a range of 8 with 4
  // bytes of data writes 4.
  const U32 n = (U32)std::min<U64>(r.Size, (U64)Data.size());
  CDeviceDataManager::GetInstance()->WriteMemAsync(r.Start, n, (const U8*)Data.constData(), 0, 0,
                                                   Flags, nullptr);
}

void _RunLoadReg(I32 Id) {
  U32 RegId;
  QAddrRanges Ranges;
  QList<QByteArray> Data;
  if (!SNAPSHOTCMD_GetRegData(Id, &RegId, &Ranges, &Data)) return;
  // Without ranges the lookup can only have succeeded through the register id, so RegId is valid
  // here. A register with memory ranges is written through memory instead.
  if (Ranges.isEmpty()) {
    if (CRegisterWindow* pWindow = CRegisterWindow::GetInstance(0))
      pWindow->WriteRegisterValue(RegId, _LEValue(Data.value(0), 8));
    return;
  }
  // Data entry i belongs to range i, since the first range's bytes go into entry 0 even when the
  // register has an id. Ranges without data are skipped by _WriteRange.
  for (int i = 0; i < Ranges.size(); i++)
    _WriteRange(Ranges[i], Data.value(i));
}

void _RunReadU32(I32 Id) {
  U64 Addr;
  U32 Value;
  // The value is widened without a sign: 0xFFFFFFFF is reported as 4294967295, not -1.
  if (SNAPSHOTCMD_GetU32(Id, &Addr, &Value)) ACTION_SetResultValue(Id, (I64)Value);
}

void _RunLoadU32(I32 Id) {
  U64 Addr;
  U32 Value;
  if (!SNAPSHOTCMD_GetU32(Id, &Addr, &Value)) return;
  CDevice* pDevice = _Device();
  const U32 Flags = pDevice->GetDefaultMemAccFlagsAt(Addr);
  const char* sZone = CDeviceDataManager::ResolveMemZone(nullptr);
  // SNAPSHOTCMD_GetU32 returns a plain number, so it is turned back into target byte order for
  // both the device and the cache.
  QByteArray Bytes = _TargetBytes(Value);
  if (pDevice->IsConnected()) {
    pDevice->WriteMemAsync(Addr, 4, (U8*)Bytes.data(), 0, 0, Flags, sZone);
  } else {
    MEMCACHE_API.Write(sZone, Addr, 4, (const U8*)Bytes.constData(), nullptr);
  }
}

} // namespace

bool SNAPSHOTCMD_GetRegData(int Id, U32* pRegId, QAddrRanges* pRanges, QList<QByteArray>* pData) {
  *pRegId = _NO_REG;
  pRanges->clear();
  pData->clear();
  if (!ACTION_CheckArgCount(Id, -1)) return false;
  _ResolveReg(_RegName(Id), pRegId, pRanges);
  bool Found = false;
  // The register's entry comes first and each range appends another, so with an id the list ends
  // one entry longer than the ranges: two ranges give three entries, the last one empty. Index the
  // list by range, not by its size.
  if (*pRegId != _NO_REG) {
    pData->append(QByteArray());
    Found = CSnapshotItem(_ITEM_REG, *pRegId, Core::Info.RegSize).GetData(&(*pData)[0]);
  }
  // The first range's bytes replace a register's in entry 0.
  for (int i = 0; i < pRanges->size(); i++) {
    pData->append(QByteArray());
    const CAddrRange& r = (*pRanges)[i];
    Found = CSnapshotItem(_ITEM_REG_RANGE, r.Start, r.Size).GetData(&(*pData)[i]);
  }
  if (!Found) _SetMissing(Id, _sRegMissing, ACTION_GetArgs(Id).value(0));
  return Found;
}

bool SNAPSHOTCMD_GetU32(int Id, U64* pAddr, U32* pValue) {
  *pAddr = 0;
  *pValue = 0;
  if (!ACTION_CheckArgCount(Id, -1)) return false;
  const QString Arg = ACTION_GetArgs(Id).value(0);
  if (!CMDFRAME_ParseHex(Arg.trimmed(), pAddr)) {
    CMDFRAME_SetError(Id, MSG_INVALID_PARAM);
    return false;
  }
  QByteArray Data;
  // Fewer than 4 bytes count as missing, so a partial value is never returned.
  if (!CSnapshotItem(_ITEM_U32, *pAddr, 4).GetData(&Data) || Data.size() < 4) {
    _SetMissing(Id, _sU32Missing, Arg);
    return false;
  }
  U32 v = (U32)_LEValue(Data, 4);
  // Undoes _TargetBytes: the bytes 12 34 56 78 are read as 0x78563412, and the swap gives
  // 0x12345678 again.
  if (_Device()->IsBigEndian()) v = _Swap32(v);
  *pValue = v;
  return true;
}

// Must run before the commands are dispatched, as this is where the ids get their bodies.
void SNAPSHOTCMD_RegisterBodies() {
  CMDBODY_Register(SNAPSHOTCMD_ID_LOAD, _RunLoad);
  CMDBODY_Register(SNAPSHOTCMD_ID_SAVE, _RunSave);
  CMDBODY_Register(SNAPSHOTCMD_ID_SAVE_REG, _RunSaveReg);
  CMDBODY_Register(SNAPSHOTCMD_ID_SAVE_U32, _RunSaveU32);
  CMDBODY_Register(SNAPSHOTCMD_ID_LOAD_REG, _RunLoadReg);
  CMDBODY_Register(SNAPSHOTCMD_ID_LOAD_U32, _RunLoadU32);
  CMDBODY_Register(SNAPSHOTCMD_ID_READ_REG, _RunReadReg);
  CMDBODY_Register(SNAPSHOTCMD_ID_READ_U32, _RunReadU32);
}

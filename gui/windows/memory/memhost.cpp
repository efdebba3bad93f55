// The hex editor's host services over the device layer, the log, the settings, the symbol
// database and the expression evaluator.
#include "gui/windows/memory/memhost.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QPointer>
#include <algorithm>
#include <cstring>

#include "core/appsettings.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/memcache.h"
#include "core/srcloc.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/devbp.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/windows/memory/CMemoryWindow.h"
#include "script/action.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

const char* const SETTINGS_ROOT = "AppData";
// _ReadFlags adds to this set what depends on the device state and on the single request.
const U32 READ_FLAGS = MAF_ITEM_RETRY | MAF_DOWNLOAD; // every editor read
const I32 ASYNC_READ_RING = 3;                        // the memory windows' request ring

// The zone of a request: null for the default zone.
const char* _Zone(const HEX_EDITOR_MEM_ACCESS* pReq) {
  // The result points into the request itself, so it is valid only as long as the request is.
  return pReq->acMemZone[0] == '\0' ? nullptr : pReq->acMemZone;
}

// Without a device, or when background memory access is unavailable, the read is flagged to halt
// around the access. BypassCache adds the flag that takes the bytes from the target.
U32 _ReadFlags(const HEX_EDITOR_MEM_ACCESS* pReq) {
  CDevice* pDevice = CDevice::GetIfCreated();
  U32 Flags = READ_FLAGS;
  if (pDevice == nullptr || !pDevice->IsBMAAvailable()) Flags |= MAF_HALT_AROUND;
  if (pReq->BypassCache) Flags |= MAF_FROM_TARGET;
  return Flags;
}

// Requests larger than the device layer takes are refused rather than cut.
bool _Fits(U64 n) {
  // The upper limit also keeps the later casts to U32 lossless: a length of 0x100000004 would
  // otherwise shrink to 4. An empty request is refused as well.
  return n != 0 && n <= 0x7FFFFFFFull;
}

// Hands asynchronous read results to the editors that asked, by zone; each editor merges
// the bytes its view shows.
class CMemHostListener : public CDeviceEventListener {
public:
  // Entries of destroyed editors are dropped first, so the list does not grow as editors come and
  // go. An editor is entered once however often it reads, otherwise it would merge the same bytes
  // several times.
  void Add(CHexEditor* pEditor) {
    aEditors.removeAll(QPointer<CHexEditor>());
    for (const QPointer<CHexEditor>& p : aEditors) {
      if (p == pEditor) return;
    }
    aEditors.append(pEditor);
  }
  void OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8* paData,
                           U8* paStatus) override {
    // The loop runs over a copy, so a change to the list during MergeData cannot disturb it. The
    // copied pointers still turn null when an editor is destroyed, which is why each one is
    // tested.
    for (const QPointer<CHexEditor>& p : QList<QPointer<CHexEditor>>(aEditors)) {
      if (p.isNull()) continue;
      // An empty zone name becomes null here as in _Zone, so both sides of the comparison write
      // the default zone the same way.
      const char* sEditorZone = p->acMemZone[0] == '\0' ? nullptr : p->acMemZone;
      if (!CDeviceDataManager::IsSameMemZone(sZone, sEditorZone)) continue;
      p->MergeData(Addr, NumBytes, paData, paStatus);
    }
  }
  // A failed read takes the same path as a finished one: zero bytes, with each byte's status set
  // to MEMCACHE_FAILED. The editors thus learn of the failure through MergeData. The length is
  // checked first because both buffers are allocated from it.
  void OnDeviceReadMemFailed(U64 Addr, U32 NumBytes, const char* sZone) override {
    if (!_Fits(NumBytes)) return;
    QByteArray Data((qsizetype)NumBytes, '\0');
    QByteArray Status((qsizetype)NumBytes, (char)MEMCACHE_FAILED);
    OnDeviceReadMemDone(Addr, NumBytes, sZone, (U8*)Data.data(), (U8*)Status.data());
  }

private:
  QList<QPointer<CHexEditor>> aEditors; // editors that read asynchronously; null once gone
};

// Editors whose reads go to their window's listener.
QHash<const CHexEditor*, CDeviceEventListener*>& _Owners() {
  // Keyed by the plain editor pointer, which does not turn null by itself. An entry stays until
  // MEMHOST_SetAsyncListener is called with a null listener for that editor.
  static QHash<const CHexEditor*, CDeviceEventListener*> s_Owners;
  return s_Owners;
}

CMemHostListener& _Listener() {
  // Allocated once and not deleted, so the pointer handed to ReadMemAsync stays valid for reads
  // still pending at exit.
  static CMemHostListener* s_pListener = new CMemHostListener; // lives for the run
  return *s_pListener;
}

// Runs a command of the registry with the address; logs when nobody provides the command.
void _RunShowCommand(const char* sCommand, U64 Addr) {
  const QString Name = QString::fromLatin1(sCommand);
  const int Id = ACTION_FindByCommandName(Name);
  const QString Arg = MEMHOST_FormatAddress(Addr, Core::Info.DefaultAddrSize);
  // The order of the tests matters: a negative Id is caught before it is used to look up or
  // execute an action.
  if (Id < 0 || ACTION_GetQAction(Id) == nullptr || ACTION_Execute(Id, Arg) < 0) {
    MEMHOST_LogMessage(Name + QStringLiteral(": not available"), HEXEDIT_LOG_WARNING);
  }
}

// The entries are assigned by position, so their order must match the fields of
// HEX_EDITOR_CALLBACKS.
const HEX_EDITOR_CALLBACKS _Callbacks = {
    &MEMHOST_ReadMemory,      &MEMHOST_WriteMemory,         &MEMHOST_GetMemZoneNames,
    &MEMHOST_LogMessage,      &MEMHOST_ShowDisassembly,     &MEMHOST_ShowSource,
    &MEMHOST_HasSourceInfo,   &MEMHOST_SaveSettings,        &MEMHOST_LoadSettings,
    &MEMHOST_ParseAddress,    &MEMHOST_ReadMemoryAsync,     &MEMHOST_ConfirmOverwrite,
    &MEMHOST_ResolveFilePath, &MEMHOST_NotifyStatusChanged,
};

} // namespace

const HEX_EDITOR_CALLBACKS* MEMHOST_GetCallbacks() {
  return &_Callbacks;
}

QString MEMHOST_FormatAddress(U64 Addr, U32 AddrWidth) {
  // Two digits per address byte, at most 16. With width 4, 0x1a2b becomes "0x00001A2B"; with width
  // 0 it stays "0x1A2B". Padding does not cut: 0x12345 with width 2 keeps its five digits.
  const int Digits = (int)(2 * std::min<U32>(AddrWidth, 8));
  return QStringLiteral("0x") +
         QString::number(Addr, 16).toUpper().rightJustified(Digits, QLatin1Char('0'));
}

// Returns -1 for a request refused here, otherwise the result of the data manager's ReadMem.
// pStatus is not tested, so a null one is passed on as it is.
int MEMHOST_ReadMemory(const HEX_EDITOR_MEM_ACCESS* pReq, U8* pData, U8* pStatus) {
  if (pReq == nullptr || pData == nullptr || !_Fits(pReq->NumBytes)) return -1;
  return CDeviceDataManager::GetInstance()->ReadMem(pReq->Addr, _Zone(pReq), (U32)pReq->NumBytes,
                                                    (U32)pReq->ChunkSize, (I8)pReq->AccessWidth,
                                                    _ReadFlags(pReq), pData, pStatus);
}

int MEMHOST_WriteMemory(const HEX_EDITOR_MEM_ACCESS* pReq, const U8* pData) {
  if (pReq == nullptr || pData == nullptr || !_Fits(pReq->NumBytes)) return 0;
  CDevice* pDevice = CDevice::GetIfCreated();
  // The access flags are asked for the start address alone and then apply to the whole write.
  const U32 Flags = pDevice ? pDevice->GetDeferredMemAccFlagsAt(pReq->Addr) : 0;
  CDeviceDataManager::GetInstance()->WriteMemAsync(pReq->Addr, (U32)pReq->NumBytes, pData, 0,
                                                   (I8)pReq->AccessWidth, Flags, _Zone(pReq));
  return 0; // a later failure of the write is not reported to the editor
}

// Fills the buffer with the zone names joined by commas and returns the number of zones. The count
// is not reduced when the text is cut: zones "A" and "B" with Size 3 give "A," and 2.
int MEMHOST_GetMemZoneNames(char* pBuffer, int Size) {
  if (pBuffer == nullptr || Size <= 0) return 0;
  pBuffer[0] = '\0';
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr) return 0;
  const int NumZones = std::max(0, pDevice->GetNumMemZones());
  QByteArray Names;
  for (int i = 0; i < NumZones; ++i) {
    if (i > 0) Names.append(',');
    // A zone index past the name table still gets its comma but no name, so the positions in the
    // list keep matching the zone indexes.
    if (i < CDevice::MAX_ZONES) {
      // A name is read only up to its field's end, so an unterminated one is cut.
      const char* s = pDevice->GetMemZoneName(i);
      Names.append(s, (qsizetype)strnlen(s, CDevice::ZONE_NAME_SIZE - 1));
    }
  }
  // One byte is kept back for the terminating null.
  const qsizetype n = std::min<qsizetype>(Names.size(), Size - 1);
  memcpy(pBuffer, Names.constData(), (size_t)n);
  pBuffer[n] = '\0';
  return NumZones;
}

void MEMHOST_LogMessage(const QString& Text, int Level) {
  // A level other than info or error is logged as a warning.
  const U32 Severity = Level == HEXEDIT_LOG_INFO    ? MSG_INFO
                       : Level == HEXEDIT_LOG_ERROR ? MSG_ERROR
                                                    : MSG_WARNING;
  LOG_Output(Text.toUtf8().constData(), Severity | MSG_TO_ALL);
}

void MEMHOST_ShowDisassembly(U64 Addr) {
  _RunShowCommand("Show.Disassembly", Addr);
}

void MEMHOST_ShowSource(U64 Addr) {
  _RunShowCommand("Show.Source", Addr);
}

bool MEMHOST_HasSourceInfo(U64 Addr) {
  return ELF_HasSrcLoc(Addr);
}

void MEMHOST_SaveSettings(const QString& Group, const QStringList& Keys,
                          const QVariantList& Values) {
  const QStringList Path = {QString::fromLatin1(SETTINGS_ROOT), Group};
  // Keys and values are paired by index; surplus entries of the longer list are ignored.
  for (qsizetype i = 0; i < Keys.size() && i < Values.size(); ++i) {
    AppSettings::SetValue(Path, Keys[i], Values[i]);
  }
}

void MEMHOST_LoadSettings(const QString& Group, const QStringList& Keys, QVariantList* pValues) {
  const QStringList Path = {QString::fromLatin1(SETTINGS_ROOT), Group};
  // One value is appended per key, an invalid QVariant for a key that is not stored, so the
  // results stay aligned with Keys. Values already in the list are kept.
  for (const QString& Key : Keys)
    pValues->append(AppSettings::Value(Path, Key, QVariant()));
}

int MEMHOST_ParseAddress(const QString& Text, U64* pAddr, U32* pSize) {
  U64 Addr = 0;
  U32 Size = 0;
  // The outputs are written only on success; after -1 the caller's variables are unchanged.
  if (!CExpression::EvaluateAddress(Text, &Addr, &Size)) return -1;
  *pAddr = Addr;
  *pSize = Size;
  return 0;
}

int MEMHOST_ReadMemoryAsync(CHexEditor* pEditor, const HEX_EDITOR_MEM_ACCESS* pReq) {
  if (pEditor == nullptr || pReq == nullptr || !_Fits(pReq->NumBytes)) return 0;
  // A registered listener receives the result itself. Otherwise the editor joins the module's
  // listener before the read is issued, so that it is already listed when the answer arrives.
  CDeviceEventListener* pListener = _Owners().value(pEditor, nullptr);
  if (pListener == nullptr) {
    _Listener().Add(pEditor);
    pListener = &_Listener();
  }
  CDeviceDataManager::GetInstance()->ReadMemAsync(
      pListener, pReq->Addr, (U32)pReq->NumBytes, _Zone(pReq), (U32)pReq->ChunkSize,
      (I8)pReq->AccessWidth, _ReadFlags(pReq), ASYNC_READ_RING);
  return 0;
}

int MEMHOST_ConfirmOverwrite(const QString& Path) {
  const QFileInfo Info(Path);
  // A path that does not exist needs no question and counts as agreement.
  if (!Info.exists()) return 1;
  const int Answer = AskConfirmOverwrite(Info.fileName());
  // Maps the dialog's answers to the editor's codes: 1 stays 1, 2 becomes -1, and any other answer
  // becomes 0.
  return Answer == 1 ? 1 : Answer == 2 ? -1 : 0;
}

QString MEMHOST_ResolveFilePath(const QString& Path) {
  return SRCIF_ExpandPath(Path);
}

void MEMHOST_NotifyStatusChanged() {
  // The main window's status bar asks the focused memory window for its text again.
  if (CMemoryWindow* pWindow = CMemoryWindow::GetCurrent()) emit pWindow->StatusTextChanged();
}

void MEMHOST_SetAsyncListener(CHexEditor* pEditor, CDeviceEventListener* pListener) {
  // Null removes the entry, after which MEMHOST_ReadMemoryAsync falls back to the module's
  // listener. A second listener for the same editor replaces the first.
  if (pListener == nullptr)
    _Owners().remove(pEditor);
  else
    _Owners().insert(pEditor, pListener);
}

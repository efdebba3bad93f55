// The program file: opening one of any supported kind (ELF, binary, S-record, Intel HEX), the
// target's byte order for it, the download decision once it is open, and the download of a
// file's memory blocks with its completion.
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>

#include <mutex>
#include <vector>

#include "app/CMainWindow.h"
#include "app/CMainWindow_session_priv.h"
#include "app/cmdframe.h"
#include "core/codeimg.h"
#include "core/log.h"
#include "core/memcache.h"
#include "core/msg.h"
#include "core/regcache.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/devsession.h"
#include "device/CDeviceDataManager.h"
#include "device/devbp.h"
#include "device/devconfig.h"
#include "device/devjob.h"
#include "device/instcache.h"
#include "symbols/code.h"
#include "elf/elfp.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/widgets/CWarningsDialog.h"
#include "gui/widgets/colors.h"
#include "gui/windows/memory/CGenericMemoryDialog.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "plugins/osplugin.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/projscript.h"
#include "symbols/fileworker.h"
#include "symbols/symdb.h"

namespace {

enum : int { RESET_EXEC_STATE_WAIT_MS = 100 }; // the wait for the execution state's reset

// Download error texts by error code; any other code reads as -1.
const struct {
  int Code;
  const char* sText;
} _aDownloadErrors[] = {
    {0, ""},
    {-1, "Yelkin reports an unspecified download error"},
    {-2, "error during compare phase"},
    {-3, "error during program/erase phase"},
    {-4, "error during verification phase"},
};

// Chunk sizes by the interface speed in use: up to the speed (Hz), the chunk size.
const struct {
  I64 MaxHz;
  I32 ChunkSize;
} _aChunkSizes[] = {{50000, 8000}, {100000, 16000}, {500000, 32000}};

void _InvalidateCaches() {
  CDeviceDataManager::GetInstance();
  MEMCACHE_InvalidateAll();
  REGCACHE_Invalidate();
}

// Until the initial program operation began, the device forgets its execution state.
void _ResetExecState() {
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || SYSVAR_GetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE) != 0) return;
  if (pDevice->ResetExecStateAsync() == 0)
    pDevice->WaitForJobCompletionOrTO(JT_RESET_EXEC_STATE, true, RESET_EXEC_STATE_WAIT_MS);
}

// The byte order the device is configured for: 0 little, 1 big.
int _DeviceByteOrder() {
  const CDevice* pDevice = MAINWIN_Device();
  return pDevice != nullptr ? pDevice->GetConfig().Endian : 0;
}

} // namespace

//
// Opening
//

void CMainWindow::OpenProgramFile(const QString& FileName) {
  if (!FileName.isEmpty()) AddRecentProgram(QString(), FileName);
  m_ProgramOpenStartMs = QDateTime::currentMSecsSinceEpoch();
  if (YFile::IsElfFile(FileName)) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const CStatusBar* pBar = CStatusBar::GetIfCreated();
    const QString Before = pBar != nullptr ? pBar->GetStatusMessage() : QString();
    const QString Opening = CMDFRAME_Text(MSG_OPENING_FILE);
    MAINWIN_SetStatusText(Opening);
    OpenElfProgramFile(FileName);
    // An open that started nothing else (a session that goes on without a reset) gives the
    // status back.
    if (pBar != nullptr && pBar->GetStatusMessage() == Opening) MAINWIN_SetStatusText(Before);
    QApplication::restoreOverrideCursor();
  } else if (YFile::IsBinFile(FileName)) {
    OpenBinProgramFile(FileName);
  } else {
    OpenOtherProgramFile(FileName);
  }
  UpdateWindowTitle();
}

// A file the loader rejects is reported and goes no further: a connected target would
// otherwise be reset and sent nothing usable.
void CMainWindow::OpenElfProgramFile(const QString& FileName) {
  CProject::GetInstance()->SetProgramFile(FileName);
  _InvalidateCaches();
  _ResetExecState();
  int r = 0;
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    CODEIMG_Clear();
    r = ELF_Open(FileName);
  }
  if (r != 0) {
    LOG_Error(QStringLiteral("Could not open the program file ") + FileName);
    m_PendingDownloadMode = 0;
    m_ProgramOpenFlags = 0;
    MAINWIN_SetStatus(MSG_READY);
    return;
  }
  _WarnAboutProgram();
  if (MAINWIN_IsOnProjectLoadRunning()) return;
  // A rebuild opened at the same path: the windows that place things by source line (the
  // breakpoints' re-resolution) read the new text, not what was read before the build.
  CSourceWindow* pSource = CSourceWindow::GetIfCreated();
  if (pSource != nullptr && FileName == GetProgramFilePath()) pSource->ReopenChangedDocuments();
  emit ProgramFileOpened(FileName);
}

// A program for another machine or without debug information opens, with a warning in the
// console and the status bar: the user may mean to look at its symbols or disassembly.
void CMainWindow::_WarnAboutProgram() {
  const QStringList Warnings = ELF_GetProgramWarnings();
  for (const QString& Line : Warnings)
    LOG_Warning(Line);
  if (!Warnings.isEmpty()) _ShowReadyOrProgramWarning();
}

// The status bar once the open is handled without a session: the program's first warning
// stays there in place of "Ready".
void CMainWindow::_ShowReadyOrProgramWarning() {
  const QStringList Warnings = ELF_GetProgramWarnings();
  if (Warnings.isEmpty()) {
    MAINWIN_SetStatus(MSG_READY);
  } else {
    MAINWIN_SetStatusText(QStringLiteral("Warning: ") + Warnings.first());
  }
}

void CMainWindow::OpenBinProgramFile(const QString& FileName) {
  U64 Addr = m_BinLoadAddr;
  if (Addr == ~0ULL && _AskBinLoadAddress(FileName, this, &Addr) != 1) return;
  m_BinLoadAddr = Addr;
  OpenOtherProgramFile(FileName);
}

// The generic memory dialog in load mode, showing the file's name and size; the address is
// all ones unless the dialog was accepted.
int CMainWindow::_AskBinLoadAddress(const QString& FilePath, QWidget* pParent, U64* pAddr) {
  CGenericMemoryDialog Dialog(pParent);
  Dialog.Mode = CGenericMemoryDialog::MODE_LOAD;
  Dialog.SetGenericValue(Dialog.GetLoadPath());
  Dialog.SetGenericValue(FilePath);
  Dialog.SetStartAddressZero();
  Dialog.setWindowModality(Qt::WindowModal);
  Dialog.exec();
  const int Result = Dialog.GetResult();
  *pAddr = Result == 1 ? Dialog.GetStartAddress() : ~0ULL;
  return Result;
}

void CMainWindow::OpenOtherProgramFile(const QString& FileName) {
  CProject::GetInstance()->SetProgramFile(FileName);
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ELF_Close();
  }
  const bool Loaded = StoreNonElfProgramData(FileName);
  if (!FileName.isEmpty() && !Loaded) {
    LOG_Error(QStringLiteral("Could not open the program file ") + FileName);
    m_PendingDownloadMode = 0;
    m_ProgramOpenFlags = 0;
    MAINWIN_SetStatus(MSG_READY);
    return;
  }
  _ResetExecState();
  if (!MAINWIN_IsOnProjectLoadRunning()) emit ProgramFileOpened(FileName);
}

// A binary's load address plus its size may not wrap.
bool CMainWindow::StoreNonElfProgramData(const QString& FileName) {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  CODEIMG_Clear();
  if (FileName.isEmpty()) return true;
  CODEIMG_SetPath(FileName.left(MAINWIN_PATH_MAX_LEN).toUtf8().constData());
  YFile::CFileWorker::Instance();
  const U64 Base = YFile::IsBinFile(FileName) ? m_BinLoadAddr : YFile::LOAD_AT_FILE_ADDR;
  const QMemBlocks Blocks = YFile::LoadDataFile(FileName, Base);
  std::vector<CODEIMG_SEGMENT> aSegs;
  for (const CMemBlock& Block : Blocks) {
    const U64 Size = (U64)Block.Data.size();
    if (Size == 0) continue;
    if (Block.Addr + Size < Block.Addr) return false;
    CODEIMG_SEGMENT s = {};
    s.LoadAddr = s.Addr = Block.LoadAddr; // a plain image runs where it is loaded (rebased)
    s.Class = Block.LoadAddr + Size - 1 > 0xFFFFFFFFull ? 2 : 1; // from the file, by its reach
    s.FileSize = s.Size = s.DataLen = Size;
    s.pData = (U8*)Block.Data.constData();
    aSegs.push_back(s);
  }
  if (aSegs.empty()) return false;
  return CODEIMG_SetSegments((U32)aSegs.size(), aSegs.data()) == 0;
}

void CMainWindow::ConfigTargetForProgramEndianess() {
  if (!ELF_IsOpen()) return;
  const int Order = ELF_GetEndianess();
  if (Order == 2 || Order == _DeviceByteOrder()) return;
  char acMsg[MSG_TEXT_SIZE];
  LOG_Info(MSG_Format(MSG_AUTO_BYTE_ORDER, acMsg, sizeof(acMsg)));
  ACTION_Execute(ID_TARGET_SET_ENDIANESS, Order == 1 ? 1 : 0);
}

// The open's duration, in the application log (console, standard output and log file).
void CMainWindow::_LogFileOpenTime() {
  LOG_Info(QStringLiteral("File.Open: completed in %1 ms")
               .arg(QDateTime::currentMSecsSinceEpoch() - m_ProgramOpenStartMs));
}

// The download decision: the first case that holds.
void CMainWindow::OnProgramFileOpened(QString FilePath) {
  CWindow::OnProgramFileOpened(FilePath);
  const bool IsElf = ELF_IsOpen() && YFile::IsElfFile(FilePath);
  if (IsElf) {
    _LogFileOpenTime();
    ELF_PrintSegments();
  }
  if (!FilePath.isEmpty()) {
    ConfigTargetForProgramEndianess();
    if (ELF_IsOpen()) {
      const ELF_SRC_LANG Lang = (ELF_SRC_LANG)ELF_GetSrcLang();
      for (CWindow* pWindow : m_Windows) {
        if (pWindow != nullptr) pWindow->SetSrcLanguage(Lang);
      }
    }
  }
  _UpdateBreakAtThisPC(QString::fromUtf8(SYSVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL)));
  _UpdateStartupCompletionPC(QString::fromUtf8(SYSVAR_GetText(VAR_STARTUP_COMPLETION_POINT)));
  UpdateActions();
  UpdateWindowTitle();
  const bool InitialOpDone = SYSVAR_GetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE) != 0;
  if (!MAINWIN_IsConnected()) {
    _ShowReadyOrProgramWarning();
  } else if (m_PendingDownloadMode == DM_DATA) {
    _Download(FilePath, QString(), DM_DATA);
  } else if (InitialOpDone) {
    const bool Changed = (m_ProgramOpenFlags & 2) != 0 && FilePath == m_CurrentProgramFile;
    bool Reset = !IsElf || Changed;
    if (!Reset && (m_ProgramOpenFlags & 1) != 0) {
      QApplication::setOverrideCursor(Qt::ArrowCursor);
      Reset = AskDownloadProgram() == 1;
      QApplication::restoreOverrideCursor();
    }
    if (Reset) _Reset(RM_RESET_ONLY);
  } else if (SYSVAR_GetInt(VAR_CONNECT_MODE) == CM_DOWNLOAD_RESET) {
    _Reset(RM_RESET_ONLY);
  }
  CTimelineWindow::ResetDataMadeOrNot();
  CODE_ResetCaches();
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  if (pImage != nullptr && pImage->Stamp != m_InstCacheStamp) {
    Core::ClearInstCache();
    m_InstCacheStamp = pImage->Stamp;
  }
  // The program's code analysed now, from the file or, for what it lacks, from the target;
  // InstCacheUpdated() follows when instructions were added.
  Core::UpdateInstCache(true);
  // The image holds the blocks at their addresses now: a load address left over would spare the
  // next binary file its question.
  m_PendingDownloadMode = 0;
  m_ProgramOpenFlags = 0;
  m_BinLoadAddr = ~0ULL;
  m_CurrentProgramFile = FilePath;
}

//
// Download
//

QString CMainWindow::GetDownloadErrorText(int ErrorCode) {
  for (const auto& Row : _aDownloadErrors) {
    if (Row.Code == ErrorCode) return QString::fromLatin1(Row.sText);
  }
  return QString::fromLatin1(_aDownloadErrors[1].sText);
}

// A warnings dialog with OK only carries the failure's one warning row below the header.
int CMainWindow::ShowDownloadFailedDialog(QWidget* pParent, int ErrorCode) {
  enum : int { WIDTH_CHARS = 70, HEIGHT_LINES = 15 };
  CWarningsDialog* pDialog = new CWarningsDialog(pParent, QDialogButtonBox::Ok);
  pDialog->AddWarning(GetDownloadErrorText(ErrorCode));
  pDialog->SetFixUpHidden(true);
  pDialog->resize(WIDTH_CHARS * GetAppFontTextWidth(FONT_APP, QStringLiteral("0")),
                  HEIGHT_LINES * GetAppFontLineHeight(FONT_APP));
  const int Result = CWarningsDialog::Exec(
      pDialog, QStringLiteral("Download failed"),
      QStringLiteral("Not all data bytes were successfully downloaded to target memory"));
  delete pDialog;
  return Result;
}

I32 CMainWindow::GetDownloadChunkSize(I64 SpeedSetting, I64 SpeedHz) {
  if (SpeedSetting == 0xFFFF) return 16000;
  for (const auto& Row : _aChunkSizes) {
    if (SpeedHz <= Row.MaxHz) return Row.ChunkSize;
  }
  return -1;
}

void CMainWindow::_Download(const QString& FilePath, const QString& SecondPath, int DownloadMode) {
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || !pDevice->IsConnected()) return;
  if (FilePath.isEmpty() && DownloadMode != DM_PROGRAM) return;
  MAINWIN_SetStatus(MSG_WRITING_MEMORY);
  emit ProgramFileAboutToDownload(FilePath);
  LOG_FileOnly(QStringLiteral("Downloading with mode = %1: %2").arg(DownloadMode).arg(FilePath));
  switch (DownloadMode) {
  case DM_PROGRAM:
    _ExecScriptHook(HOOK_BEFORE_TARGET_DOWNLOAD);
    if (PROJSCRIPT_IsHookDefined(HOOK_TARGET_DOWNLOAD)) {
      pDevice->SetSuppressCompletion(JT_END_DOWNLOAD, true);
      _ExecScriptHook(HOOK_TARGET_DOWNLOAD);
      pDevice->SetSuppressCompletion(JT_END_DOWNLOAD, false);
      const I32 Error = pDevice->GetLastDownloadError();
      if (Error < 0)
        OnDownloadFailed(DM_PROGRAM, Error);
      else
        OnDownloadDone(DM_PROGRAM);
    } else if (!FilePath.isEmpty()) {
      _DownloadFileContent(FilePath, SecondPath, DM_PROGRAM);
    } else {
      OnDownloadDone(DM_PROGRAM);
    }
    break;
  case DM_DATA:
    _ExecScriptHook(HOOK_BEFORE_TARGET_DOWNLOAD);
    _DownloadFileContent(FilePath, SecondPath, DM_DATA);
    break;
  case DM_MEMORY:
    _DownloadFileContent(FilePath, SecondPath, DM_MEMORY);
    break;
  default:
    LOG_Error(QStringLiteral("Error downloading file content: unknown download mode"));
    break;
  }
}

// The project's program file goes as the code image built at its open; any other file is
// loaded now. One multiple-range write, the end of the download, then the written ranges are
// read back into the data cache.
void CMainWindow::_DownloadFileContent(const QString& FilePath, const QString& Zone,
                                       int DownloadMode) {
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || !pDevice->IsConnected() || FilePath.isEmpty()) return;
  QMemBlocks Blocks;
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  if (FilePath == CProject::GetInstance()->GetProgramFile() && pImage != nullptr &&
      pImage->NumSegments != 0) {
    // Segments the image took from target reads (no machine, no class) are not the program's.
    std::vector<CODEIMG_SEGMENT> aFileSegs;
    for (U32 i = 0; i < pImage->NumSegments; i++) {
      const CODEIMG_SEGMENT& Seg = pImage->paSegments[i];
      if (Seg.Machine != 0 || Seg.Class != 0) aFileSegs.push_back(Seg);
    }
    Blocks = YFile::BlocksFromArray((U32)aFileSegs.size(), aFileSegs.data());
  } else {
    YFile::CFileWorker::Instance();
    Blocks = YFile::LoadDataFile(FilePath, m_BinLoadAddr);
  }
  m_BinLoadAddr = ~0ULL;
  QMemBlocks NonEmpty;
  for (CMemBlock Block : Blocks) {
    if (Block.Data.isEmpty()) continue;
    Block.Addr = Block.LoadAddr; // initialised data goes where the start-up code copies it from
    NonEmpty.append(Block);
  }
  const DEV_CONFIG& Config = pDevice->GetConfig();
  const I32 Chunk = GetDownloadChunkSize(Config.Speed, (I64)pDevice->GetTIFSpeedHz());
  const U32 ChunkSize = Chunk < 0 ? 0 : (U32)Chunk;
  // The writes go into the probe's download session, which the end of the download closes:
  // a byte the target refuses fails the download's end.
  const U32 Flags = MAF_BEFORE_STARTUP | MAF_BYTE_STREAM | MAF_DOWNLOAD_SESSION |
                    (pDevice->GetBMACapability() == 1 ? 0 : (U32)MAF_HALT_AROUND);
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  if (!NonEmpty.isEmpty()) pData->WriteMemBlocksAsync(NonEmpty, ChunkSize, Flags, Zone);
  const QByteArray Path = FilePath.left(MAINWIN_PATH_MAX_LEN).toUtf8();
  if (pDevice->EndDownloadAsync(Path.constData(), DownloadMode) != 0) {
    OnDownloadFailed(DownloadMode, -1);
    return;
  }
  const QByteArray ZoneText = Zone.toUtf8();
  for (const CMemBlock& Block : NonEmpty) {
    pData->ReadMemAsync(this, Block.Addr, (U32)Block.Data.size(),
                        Zone.isEmpty() ? nullptr : ZoneText.constData(), ChunkSize, -1,
                        MAF_BEFORE_STARTUP, 0);
  }
}

void CMainWindow::OnDownloadFailed(int DownloadMode, int ErrorCode) {
  if (SYSVAR_GetInt(VAR_VERIFY_DOWNLOAD) != 0) {
    MAINWIN_SetStatusText(QStringLiteral("Download Failed."));
    const QString Text = GetDownloadErrorText(ErrorCode);
    LOG_Error(QStringLiteral("Download failed: ") + Text);
    ShowDownloadFailedDialog(this, ErrorCode);
  }
  OnDownloadDone(DownloadMode);
}

void CMainWindow::OnDownloadDone(int DownloadMode) {
  _InvalidateCaches();
  // A new program runs on the target: the RTOS plug-in hears of the session's start again.
  OSPLUGIN_RearmDebugStart();
  CDevice* pDevice = MAINWIN_Device();
  if (DownloadMode == DM_PROGRAM || DownloadMode == DM_DATA) {
    MAINWIN_NotifyCorePlugin(NOTIFY_AFTER_DOWNLOAD, HOOK_AFTER_TARGET_DOWNLOAD);
    _ExecScriptHook(HOOK_AFTER_TARGET_DOWNLOAD);
    if (pDevice != nullptr) pDevice->SetExecStateAsync(0, 1, 0, 1);
  }
  if (DownloadMode == DM_DATA) {
    emit ProgramFileDownloaded(CProject::GetInstance()->GetProgramFile());
    return;
  }
  if (DownloadMode == DM_MEMORY) return;
  if (DownloadMode != DM_PROGRAM) {
    LOG_FileOnly(
        QStringLiteral("OnDownloadDone: unimplemented download mode %1").arg(DownloadMode));
    return;
  }
  // A download within a started session restarts the trace for the new program; a session's
  // first download leaves it to the start-up's completion, where every trace view starts.
  if (SYSVAR_GetInt(VAR_STARTUP_COMPLETE) != 0) _UpdateSimpleInstTrace(false);
  emit ProgramFileDownloaded(CProject::GetInstance()->GetProgramFile());
  // A probe that resets the target after programming it starts the program anew: the run to
  // the break-at symbol is due again, and only its stop shows (no tab for the start-up file).
  SYSVAR_SetInt(VAR_RUN_TO_SYMBOL_DONE, 0);
  const U64 PC = pDevice != nullptr ? pDevice->GetCurrentPC() : ~0ULL;
  if (!DEVSESSION_IsRunningOnToSymbol(PC)) RefreshAllWindows();
  _CheckStartupComplete(PC, true);
  PerformInitialProgramOperation((int)SYSVAR_GetInt(VAR_RESET_MODE));
}

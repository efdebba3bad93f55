// The project's load diagnostics: what a created or opened project lacks or gets wrong, logged
// once per project and shown in the warnings dialog.
#include "project/CProject.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <mutex>

#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/devjob.h"
#include "device/corehost.h"
#include "device/corequery.h"
#include "elf/elfp.h"
#include "gui/widgets/CWarningsDialog.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/source/CFileFinder.h"
#include "project/projedit.h"
#include "script/action.h"
#include "script/projscript.h"
#include "symbols/symdb.h"

const char* const CProject::ZINTRA_STATE_SYMBOL = "ZintraKernelState";

namespace {

const char _sFreeRtosSymbol[] = "pxCurrentTCB";
enum : I32 { SETTINGS_WAIT_MS = 2000 }; // for the device jobs of a project's settings

// The commands the dialog's buttons run.
struct BUTTON_COMMAND {
  QDialogButtonBox::StandardButton Button;
  const char* sCommand;
  bool WithProjectPath; // the project file path is its argument
};
const BUTTON_COMMAND _aButtonCommands[] = {
    {QDialogButtonBox::Open, "File.OpenProjectInEditor", false},
    {QDialogButtonBox::Retry, "File.Open", true},
    {QDialogButtonBox::Cancel, "File.NewProject", false},
};

void _Add(QList<I32>* pIds, QStringList* pArgs, MSG_ID Id, const QString& Arg = QString()) {
  pIds->append(Id);
  pArgs->append(Arg);
}

// The program has a symbol of the name (globals, locals, types, ELF symbols).
bool _HasSymbol(const char* sName) {
  const QSymList Found = ELF_FindSymsByName(QLatin1String(sName), true, true, true, true, false);
  return !Found.isEmpty() && Found.first() != 0;
}

// A register description file is found through the finder: a virtual or a regular file. A
// missing one is reported as a diagnostic, so the finder reports nothing itself.
bool _IsFileFound(const QString& Path) {
  const QString Found = CFileFinder::GetInstance()->FindFile(Path, false);
  return YFile::FindVirtualFile(Found) != nullptr || QFileInfo(Found).isFile();
}

// 12, 13 and 14: the core plug-in's view of the program's ELF header.
void _AddProgramChecks(const CDevice* pDevice, QList<I32>* pIds, QStringList* pArgs) {
  const ELF_FILE* pFile = ELFP_GetProgramFile();
  if (pFile == nullptr) return;
  U8 aHeader[ELFP_HEADER32_SIZE];
  const bool Header = ELFP_GetHeader32(pFile, aHeader);
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  if (!Header || Core::CheckProgram(aHeader) != 1) _Add(pIds, pArgs, MSG_ELF_WRONG_TARGET);
  U32 Data = 0, Inst = 0;
  if (!Header || Core::GetProgramByteOrders(aHeader, &Data, &Inst) != 0) return;
  if ((I32)Data != pDevice->GetDataEndian()) _Add(pIds, pArgs, MSG_ELF_DATA_ENDIAN);
  if ((I32)Inst != pDevice->GetCodeEndian()) _Add(pIds, pArgs, MSG_ELF_CODE_ENDIAN);
}

// Logs each of the collected diagnostics not yet reported for the project; the number logged.
I32 _LogDiagnostics(CProject* pProject, const QList<I32>& aIds, const QStringList& aArgs) {
  I32 Logged = 0;
  for (qsizetype i = 0; i < aIds.size(); i++) {
    U32 Flags = 0;
    const QString Text = CProject::FormatDiagnostic(aIds[i], aArgs[i], &Flags);
    if (Text.isEmpty()) continue;
    if (pProject->ReportOnce(Text, (Flags & MSG_WARNING) ? MSG_WARNING : MSG_ERROR)) Logged++;
  }
  return Logged;
}

} // namespace

void CProject::SetCpuRegisterFuncs(CPU_REG_FILE_FUNC pfFile, HAS_FUNC pfHasGroups) {
  _pfCpuRegFile = std::move(pfFile);
  _pfHasCpuRegGroups = std::move(pfHasGroups);
}

void CProject::SetRtosAwarenessFunc(HAS_FUNC pfHasAwareness) {
  _pfHasRtosAwareness = std::move(pfHasAwareness);
}

I32 CProject::CollectLoadDiagnostics(QList<I32>* pIds, QStringList* pArgs) const {
  const I32 Before = (I32)pIds->size();
  for (qsizetype i = 0; i < _PendingDiagCodes.size(); i++)
    _Add(pIds, pArgs, (MSG_ID)_PendingDiagCodes[i], _PendingDiagArgs.value(i));
  for (const QString& Error : GetScriptErrors())
    _Add(pIds, pArgs, MSG_SCRIPT_FAILURE, Error);
  for (const QString& Name : FindRepeatedCommands())
    _Add(pIds, pArgs, MSG_PROJECT_COMMAND_TWICE, Name);
  if (!(_pfHasRtosAwareness && _pfHasRtosAwareness())) {
    if (_HasSymbol(ZINTRA_STATE_SYMBOL)) _Add(pIds, pArgs, MSG_ZINTRA_AWARENESS_OFF);
    if (_HasSymbol(_sFreeRtosSymbol)) _Add(pIds, pArgs, MSG_FREERTOS_AWARENESS_OFF);
  }
  const CDevice* pDevice = CDevice::GetIfCreated();
  const I32 CoreId = pDevice == nullptr ? 0 : pDevice->GetCoreId();
  if (CoreId <= 0) {
    const QString Name = pDevice == nullptr ? QString() : pDevice->GetConfig().acDeviceName;
    if (Name.isEmpty()) {
      _Add(pIds, pArgs, MSG_NO_TARGET_DEVICE);
    } else {
      _Add(pIds, pArgs, MSG_TARGET_DEVICE_UNKNOWN, Name);
    }
    return (I32)pIds->size() - Before;
  }
  if (!(_pfHasCpuRegGroups && _pfHasCpuRegGroups())) {
    const QString File = _pfCpuRegFile ? _pfCpuRegFile((U64)CoreId) : QString();
    if (!File.isEmpty() && !_IsFileFound(File)) _Add(pIds, pArgs, MSG_REG_SET_FILE_NOT_FOUND);
  }
  for (const QString& Svd : _SvdFiles) {
    if (!Svd.isEmpty() && !_IsFileFound(Svd)) _Add(pIds, pArgs, MSG_REG_SET_FILE_NOT_FOUND, Svd);
  }
  if (!Core::IsPluginInitialized()) _Add(pIds, pArgs, MSG_CORE_PLUGIN_LOAD_FAILED);
  _AddProgramChecks(pDevice, pIds, pArgs);
  return (I32)pIds->size() - Before;
}

bool CProject::HasLoadDiagnostics() const {
  QList<I32> aIds;
  QStringList aArgs;
  return CollectLoadDiagnostics(&aIds, &aArgs) > 0;
}

QString CProject::FormatDiagnostic(I32 Id, const QString& Arg, U32* pFlags) {
  const MSG_ENTRY* pEntry = MSG_GetEntry((MSG_ID)Id);
  if (pEntry == nullptr) return QString();
  if (pFlags != nullptr) *pFlags = pEntry->Flags;
  char acText[MSG_TEXT_SIZE * 4];
  const QByteArray Utf8 = StrConv::ToUtf8(Arg);
  return QString::fromUtf8(MSG_Format((MSG_ID)Id, acText, (I32)sizeof(acText), Utf8.constData()));
}

I32 CProject::LogLoadDiagnostics() {
  QList<I32> aIds;
  QStringList aArgs;
  CollectLoadDiagnostics(&aIds, &aArgs);
  return _LogDiagnostics(this, aIds, aArgs);
}

QStringList CProject::GetScriptErrors() {
  const QString Error = PROJSCRIPT_GetErrorText();
  return Error.isEmpty() ? QStringList() : QStringList{Error};
}

QStringList CProject::FindRepeatedCommands() {
  return FindRepeatedCommandsIn(PROJSCRIPT_GetText());
}

int CProject::ShowLoadDiagnostics(const QList<I32>& aIds, const QStringList& aArgs) {
  CWarningsDialog Dialog(GetMainWindowWidget(), QDialogButtonBox::Open | QDialogButtonBox::Retry |
                                                    QDialogButtonBox::Ignore |
                                                    QDialogButtonBox::Cancel);
  if (QPushButton* pIgnore = Dialog.GetButtons()->button(QDialogButtonBox::Ignore))
    pIgnore->setDefault(true);
  for (qsizetype i = 0; i < aIds.size(); i++)
    Dialog.AddWarning(FormatDiagnostic(aIds[i], aArgs[i], nullptr));
  const int Result = CWarningsDialog::Exec(&Dialog, QStringLiteral("Project Load Diagnostics"),
                                           QStringLiteral("Project Load Diagnostics:"));
  // The command runs once the open that showed the dialog is over: a project open from
  // within it would be refused as nested.
  const QString Path = GetInstance()->GetFilePath();
  for (const BUTTON_COMMAND& Row : _aButtonCommands) {
    if (Dialog.GetClickedButton() != Row.Button) continue;
    const int Id = ACTION_FindByCommandName(QLatin1String(Row.sCommand));
    const bool WithPath = Row.WithProjectPath;
    QTimer::singleShot(0, GetInstance(), [Id, WithPath, Path] {
      if (WithPath) {
        ACTION_Execute(Id, Path);
      } else {
        ACTION_Execute(Id);
      }
    });
  }
  return Result;
}

int CProject::CheckAfterLoad(bool ShowDialog) {
  // The project's settings reach the device in jobs; the checks read what they set.
  if (CDevice* pDevice = CDevice::GetIfCreated()) {
    for (I32 JobType : {(I32)JT_SET_CONFIG_PARAM, (I32)JT_GET_DEVICE_INFO})
      pDevice->WaitForJobCompletionOrTO(JobType, false, SETTINGS_WAIT_MS);
  }
  const bool Wanted = ShowDialog && SYSVAR_GetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG) != 0;
  // Collected once: the checks look up symbols and files, and the log and the dialog show the
  // same list.
  QList<I32> aIds;
  QStringList aArgs;
  if (CollectLoadDiagnostics(&aIds, &aArgs) == 0) return 0;
  _LogDiagnostics(this, aIds, aArgs);
  if (!Wanted) return 1;
  return ShowLoadDiagnostics(aIds, aArgs) != 0 ? 1 : -1;
}

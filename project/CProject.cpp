// The project object: its files, its life from open to close, reports and the error hook.
#include "project/CProject.h"

#include <QTimer>

#include "core/hostif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/qutil.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CTraceSettingsDialog.h"
#include "gui/widgets/CWarningsDialog.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/terminal/CSemihostSettingsDialog.h"
#include "project/projedit.h"
#include "script/projscript.h"

namespace {

const char _sProjectExt[] = "ydebug";      // the project file extension, also in derived names
const char _sProbeExt[] = "yelkin";        // its replacement in the probe settings file name
const char _sUserSuffix[] = "ydebug.user"; // follows the "." of the user file

enum { REPORT_TEXT_SIZE = 2048 }; // a formatted report; longer error texts are cut

// The core's project services, answered by the one project.
I32 _RunOnErrorHook(const QVariantList& Args, QVariant* pResult) {
  I64 Result = 0;
  const I32 r = CProject::GetInstance()->RunErrorHook(Args, &Result);
  if (pResult != nullptr) *pResult = QVariant((qlonglong)Result);
  return r;
}

QString _GetCorePluginPath() {
  return CProject::GetInstance()->GetCorePluginFile();
}

void _SetCorePluginPath(const QString& Path) {
  CProject::GetInstance()->SetCorePluginFile(Path);
}

const PROJECT_CORE_PLUGIN_FUNCS _CorePluginFuncs = {&_GetCorePluginPath, &_SetCorePluginPath};

// The length of the folder part of a path, separator included (0 without one).
qsizetype _DirPartLength(const QString& Path) {
  return Path.length() - YFile::GetFileName(Path).length();
}

// A catalogue message with one text argument.
QString _FormatMsg(MSG_ID Id, const QString& Arg) {
  char acText[REPORT_TEXT_SIZE];
  return QString::fromUtf8(MSG_Format(Id, acText, (I32)sizeof(acText), StrConv::ToUtf8(Arg)));
}

// A catalogue message without arguments, without its closing ".".
QString _MsgText(MSG_ID Id) {
  char acText[MSG_TEXT_SIZE];
  QString Text = QString::fromUtf8(MSG_Format(Id, acText, (I32)sizeof(acText)));
  if (Text.endsWith(QLatin1Char('.'))) Text.chop(1);
  return Text;
}

bool _IsScriptFunctionRunning() {
  return PROJSCRIPT_GetCurrentFuncId() != -1 || PROJSCRIPT_GetCallLevel() != 0;
}

} // namespace

CProject* CProject::GetInstance() {
  static CProject* s_pProject = new CProject(); // lives until the program ends
  return s_pProject;
}

CProject::CProject() : QObject(nullptr), _pOpenTimer(new QTimer(this)) {
  _pOpenTimer->setSingleShot(true);
  _pOpenTimer->setInterval(OPEN_DELAY_MS);
  connect(_pOpenTimer, &QTimer::timeout, this, &CProject::OnOpenTimeout);
  PROJECT_SetRunOnErrorHookFunc(&_RunOnErrorHook);
  PROJECT_SetCorePluginFuncs(&_CorePluginFuncs);
  PROJEDIT_SetWarningBox(&ShowProjectSaveError);
  _pfAppendCpuRegisterFile = &AppendCpuRegisterFileCommand;
  // The warnings dialog's fix-ups write their lines into the current project file.
  CWarningsDialog::SetSettingsWriter([this](const QStringList& Lines, const QStringList& Keys) {
    return WriteSettingsLines(Lines, Keys, true, GetFilePath());
  });
  // The trace settings dialog's Save to Project replaces the trace lines of the project file.
  CTraceSettingsDialog::SetSettingsWriter(
      [this](const QStringList& Lines) { return SaveTraceSettings(Lines); });
  // The semihosting settings keep their Project.ConfigSemihosting line there.
  // Without a project file there is nothing to keep them in.
  CSemihostSettingsDialog::SetProjectWriter([this](const QStringList& Lines, bool Remove) {
    if (GetFilePath().isEmpty()) return (I32)-1;
    return Remove ? RemoveCommands(Lines, GetFilePath()) : WriteCommands(Lines, GetFilePath());
  });
}

//
// Files
//

QString CProject::GetFilePath() const {
  return PROJSCRIPT_GetFilePath();
}

QString CProject::GetFileDir() const {
  return PROJSCRIPT_GetFileDir();
}

// Only the file name's "." counts: one in a folder name would name another project's file.
QString CProject::GetUserFilePath(const QString& ProjectFilePath) {
  const qsizetype Dot = YFile::GetFileName(ProjectFilePath).lastIndexOf(QLatin1Char('.'));
  if (Dot < 0) return QString();
  return ProjectFilePath.left(_DirPartLength(ProjectFilePath) + Dot + 1) +
         QLatin1String(_sUserSuffix);
}

// Only the file name changes: the probe settings file is looked for beside the project file
// and nowhere else. A file name without "ydebug" names no settings file (it would name the
// project file itself).
QString CProject::GetProbeSettingsFilePath() const {
  const QString Project = GetFilePath();
  const qsizetype DirLen = _DirPartLength(Project);
  QString Name = Project.mid(DirLen);
  if (!Name.contains(QLatin1String(_sProjectExt))) return QString();
  Name.replace(QLatin1String(_sProjectExt), QLatin1String(_sProbeExt));
  const QString Path = Project.left(DirLen) + Name;
  return YFile::FileExists(Path) ? Path : QString();
}

//
// Opening, closing, creating
//

void CProject::QueueOpen(const QString& Path) {
  emit AboutToOpen(Path);
  _OpenQueue.push_back(Path);
  _pOpenTimer->start();
}

void CProject::OnOpenTimeout() {
  if (_OpenQueue.empty()) return;
  if (_IsScriptFunctionRunning() || IsOpening()) {
    _pOpenTimer->start(); // served once the function returns
    return;
  }
  _pOpenTimer->stop();
  const QString Path = _OpenQueue.front();
  _OpenQueue.erase(_OpenQueue.begin());
  Open(Path);
  if (!_OpenQueue.empty()) _pOpenTimer->start(); // one path per run
}

// The receivers of Opened run the project's hooks: the open lasts until they return.
void CProject::Open(const QString& Path) {
  BeginOpening();
  if (YFile::FileExists(Path)) {
    Close();
    _Loaded = PROJSCRIPT_Open(Path) >= 0;
    if (!_Loaded) ReportScriptFailure();
  } else {
    LOG_Error(_MsgText(MSG_FILE_NOT_FOUND) + QStringLiteral(": ") + Path);
    _Loaded = false;
  }
  _EmitModifiedUnlessBlocked(false);
  emit AboutToOpen(Path);
  emit Opened(Path);
  EndOpening();
}

bool CProject::RefuseNestedOpen(const QString& Path) {
  if (!IsOpening()) return false;
  LOG_Error(QStringLiteral("Project %1 was not opened: another project is still being opened "
                           "and its script functions cannot open a project")
                .arg(Path));
  return true;
}

void CProject::Close() {
  _PendingDiagCodes.clear();
  _PendingDiagArgs.clear();
  _ReportedMessages.clear();
  const QString Path = GetFilePath();
  if (!Path.isEmpty()) emit AboutToClose(Path);
  PROJSCRIPT_SetClosing();
  PROJSCRIPT_SetFilePath(QString());
  CFileFinder::GetInstance()->Reset();
  SetProgramFile(QString());
  _CorePluginFile.clear();
  ClearSvdFiles();
  _EmitModifiedUnlessBlocked(false);
  _Loaded = true;
  if (!Path.isEmpty()) emit Closed(Path);
}

// A text that does not load is reported, and the project is not in place.
I32 CProject::CreateFromText(CORE_SCRIPT_FUNC_PARAS* pParas, const QStringList& Commands) {
  const I32 r = PROJSCRIPT_Load(PROJSCRIPT_BuildProjectFileText(pParas, Commands, QString()));
  if (r < 0) {
    _Loaded = false;
    ReportScriptFailure();
  }
  _EmitModifiedUnlessBlocked(!Commands.isEmpty());
  return r;
}

void CProject::_EmitModifiedUnlessBlocked(bool Modified) {
  if (signalsBlocked()) return;
  _Modified = Modified;
  emit ModifiedChanged(Modified);
}

//
// What the script does not keep
//

void CProject::SetProgramFile(const QString& Path) {
  _ProgramFile = Path;
  _ProgramFileTime = Path.isEmpty() ? QDateTime() : YFile::GetLastModified(Path);
}

void CProject::AddSvdFile(const QString& Path) {
  if (Path.isEmpty()) return;
  _SvdFiles.append(Path);
  if (_pfInitRegWindows) _pfInitRegWindows();
}

void CProject::ClearSvdFiles() {
  _SvdFiles.clear();
  if (_pfClearRegWindows) _pfClearRegWindows();
}

void CProject::SetRegisterWindowFuncs(std::function<void()> pfInitAll,
                                      std::function<void()> pfClearAll) {
  _pfInitRegWindows = std::move(pfInitAll);
  _pfClearRegWindows = std::move(pfClearAll);
}

void CProject::AddPendingDiagnostic(I32 MsgId, const QString& Arg) {
  _PendingDiagCodes.append(MsgId);
  _PendingDiagArgs.append(Arg);
}

//
// Reports and the error hook
//

// The text itself is kept, not a hash of it: two texts with one hash are two messages.
bool CProject::ReportOnce(const QString& Text, U32 Severity) {
  const QString Key = Text.toLower();
  if (_ReportedMessages.contains(Key)) return false;
  _ReportedMessages.insert(Key);
  if (Severity & MSG_ERROR)
    LOG_Error(Text);
  else if (Severity & MSG_WARNING)
    LOG_Warning(Text);
  else
    LOG_Info(Text);
  return true;
}

bool CProject::ReportScriptFailure() {
  return ReportOnce(_FormatMsg(MSG_SCRIPT_FAILURE, PROJSCRIPT_GetErrorText()), MSG_ERROR);
}

// A script that had failed before the call was reported then; the refused call would only
// replace its error text.
I32 CProject::RunErrorHook(const QList<QVariant>& Args, I64* pResult) {
  const QString Name = PROJSCRIPT_GetHookName(HOOK_ON_ERROR);
  const bool FailedBefore = PROJSCRIPT_HasError();
  const I32 r = PROJSCRIPT_CallFunc(Name, (I32)(U32)Util::HashStr(Name), Args, pResult);
  if (!FailedBefore && PROJSCRIPT_HasError()) ReportScriptFailure();
  return r;
}

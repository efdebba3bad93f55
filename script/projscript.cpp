// The project-script host: the loaded script, its heap, loading, calls and errors.
#include "script/projscript.h"
#include "script/projscript_priv.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/appinfo.h"
#include "core/const.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/qutil.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "core/yfile.h"
#include "device/devsession.h"
#include "script/action.h"

namespace {

// The interpreter's heap, a calloc block: a large one comes as pages of zeros that are given
// frames only where the interpreter writes (a project script uses a few kilobytes of it).
struct HEAP_FREE {
  void operator()(U8* p) const { free(p); }
};
using HEAP_PTR = std::unique_ptr<U8[], HEAP_FREE>;

// The one loaded project script.
struct PROJSCRIPT_STATE {
  QString sFilePath;              // path of the project file; empty when none
  QString sFileDir;               // folder of the path
  QByteArray Text;                // UTF-8 text of the loaded script; empty when none
  U32 TextHash = 0;               // qHash of Text as loaded or last saved
  HEAP_PTR pHeap;                 // the interpreter's heap; null when none
  SCRIPT_CONTEXT* pCtx = nullptr; // the interpreter context at the heap's start
  QString sError;                 // last error; empty when none
  I32 ErrorLine = -1;             // line of the last error; -1 when not known
  I32 ErrorColumn = -1;           // column of the last error; -1 when not known
  bool bError = false;            // set by every failure, cleared by a successful load
  bool bClosing = false;          // no function is called while set
  bool bStopRequested = false;    // the user asked the running functions to stop
  I32 StopLine = -1;              // where the running function stopped; -1 when not yet
  I32 StopColumn = -1;            // its column there
  U32 LastPollTime = 0;           // millisecond clock at the last busy call of a poll
  U32 RunStartTime = 0;           // millisecond clock when the outermost function started
  bool bBusyNoted = false;        // the log said how to stop the outermost function
  U32 CallLevel = 0;              // script functions running, nested ones included
  I32 CurrentFuncId = -1;         // id of the running function; -1 when none
};

PROJSCRIPT_STATE _State;
PROJSCRIPT_CLOCK_FUNC* _pfClock = nullptr;
PROJSCRIPT_BUSY_FUNC* _pfBusy = nullptr;

U32 _Now() {
  return _pfClock != nullptr ? _pfClock() : OSUTIL_GetTime();
}

// A catalogue entry's text without its closing ".".
QString _MsgText(MSG_ID Id) {
  char acText[MSG_TEXT_SIZE];
  QString Text = QString::fromLatin1(MSG_FormatPlain(Id, acText, (I32)sizeof(acText)));
  if (Text.endsWith(QLatin1Char('.'))) Text.chop(1);
  return Text;
}

void _SetError(const QString& Text, I32 Line = -1, I32 Column = -1) {
  _State.sError = Text;
  _State.ErrorLine = Line;
  _State.ErrorColumn = Column;
  _State.bError = true;
}

// "reason at line L, column C", as PROJSCRIPT_GetErrorText gives it.
QString _FormatError(const QString& Error, I32 Line, I32 Column) {
  QString Text = Error.simplified();
  if (Text.endsWith(QLatin1Char('.'))) Text.chop(1);
  if (Line >= 0) {
    Text += QStringLiteral(" at line %1").arg(Line);
    if (Column >= 0) Text += QStringLiteral(", column %1").arg(Column);
  }
  return Text;
}

// The interpreter's poll: the host's busy function at most every PROJSCRIPT_POLL_INTERVAL_MS,
// so that a long-running function leaves the window alive and can be stopped.
void _OnScriptPoll(SCRIPT_CONTEXT* pCtx, void*) {
  const U32 Now = _Now();
  if (_pfBusy == nullptr || Now - _State.LastPollTime < (U32)PROJSCRIPT_POLL_INTERVAL_MS) return;
  _State.LastPollTime = Now;
  if (!_State.bBusyNoted && Now - _State.RunStartTime >= (U32)PROJSCRIPT_BUSY_NOTE_MS) {
    _State.bBusyNoted = true;
    const I32 Id = _State.CurrentFuncId;
    const QString Name = Id >= 0 && Id < HOOK_COUNT ? PROJSCRIPT_GetHookName(Id) : QString();
    const QString Which = Name.isEmpty() ? QStringLiteral("A script function")
                                         : QStringLiteral("Script function ") + Name;
    LOG_Info(Which + QStringLiteral(" is still running: press Escape to stop it"));
  }
  _pfBusy();
  if (_State.bStopRequested && !pCtx->bStop) {
    pCtx->bStop = true;
    _State.StopLine = pCtx->Line;
    _State.StopColumn = (I32)(pCtx->pCursor - pCtx->pLineStart) + 1;
  }
}

void _FreeScript() {
  if (SCRIPT_GetCurrent() == _State.pCtx) SCRIPT_SetCurrent(nullptr);
  _State.pCtx = nullptr;
  _State.pHeap.reset();
  _State.Text.clear();
}

U32 _FreeHeapBytes(const SCRIPT_CONTEXT* pCtx) {
  return (U32)(pCtx->pHigh - pCtx->pLow);
}

// One integer constant; skipped without a name or without room for it.
bool _DeclareConstant(SCRIPT_CONTEXT* pCtx, const char* sName, I64 Value) {
  if (sName == nullptr || *sName == 0) return false;
  if (_FreeHeapBytes(pCtx) < PROJSCRIPT_MIN_FREE_FOR_CONSTANT) return false;
  return SCRIPT_AddConstant(pCtx, sName, (U64)Value) == 0;
}

// The declare function of CONST_Define: a constant defined while a script is loaded.
void _DeclareDefinedConstant(const char* sName, I64 Value) {
  if (_State.pCtx != nullptr && !_State.pCtx->bError && !_State.pCtx->bStop)
    _DeclareConstant(_State.pCtx, sName, Value);
}

bool _IsHookDefined(U32 HookId) {
  if (_State.pCtx == nullptr || HookId >= (U32)HOOK_COUNT) return false;
  if (_State.bError || _State.bClosing) return false;
  if (_State.pCtx->bError || _State.pCtx->bStop) return false;
  const QByteArray Name = PROJSCRIPT_GetHookName((I32)HookId).left(49).toUtf8();
  const SCRIPT_SYMBOL* pSym = SCRIPT_FindSymbol(_State.pCtx, Name.constData(), (U32)Name.size());
  return pSym != nullptr && pSym->Kind == SK_FUNCTION;
}

QString _ProjectDir() {
  return PROJSCRIPT_GetFileDir();
}

// Why a text cannot be a script; empty when it can.
QString _CheckText(const QByteArray& Utf8) {
  if (Utf8.size() >= SCRIPT_HEAP_SIZE)
    return QStringLiteral("script text larger than the script heap");
  const qsizetype Zero = Utf8.indexOf('\0');
  if (Zero >= 0)
    return QStringLiteral("script text holds a zero byte at line %1")
        .arg(Utf8.left(Zero).count('\n') + 1);
  return QString();
}

// Steps 6 and 7 of a load: heap, context, constants, commands, parse. False on failure.
bool _BuildScript(const QByteArray& Utf8) {
  const QString Why = _CheckText(Utf8);
  if (!Why.isEmpty()) {
    _SetError(Why);
    return false;
  }
  _State.pHeap.reset((U8*)calloc(SCRIPT_HEAP_SIZE, 1));
  _State.Text = Utf8;
  _State.TextHash = (U32)qHash(_State.Text);
  _State.pCtx = SCRIPT_CreateOnZeroed(_State.pHeap.get(), SCRIPT_HEAP_SIZE, _State.Text.constData(),
                                      &_OnScriptError, nullptr);
  if (_State.pCtx == nullptr) {
    _SetError(QStringLiteral("could not allocate script heap"));
    return false;
  }
  SCRIPT_SetCurrent(_State.pCtx);
  SCRIPT_SetPollFunc(_State.pCtx, &_OnScriptPoll, nullptr);
  PROJSCRIPT_RegisterConstants(_State.pCtx);
  PROJSCRIPT_RegisterAPIFuncs(_State.pCtx);
  if (SCRIPT_Parse(_State.pCtx) != 0) {
    if (!_State.bError) _SetError(QStringLiteral("script parse failed"));
    return false;
  }
  return true;
}

// A QVariant argument as the interpreter takes it: integers by value, texts as UTF-8.
void _AddArg(const QVariant& Arg, std::vector<U8>& Kinds, std::vector<I64>& Values,
             std::vector<QByteArray>& Texts) {
  switch (Arg.metaType().id()) {
  case QMetaType::Bool:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
    Kinds.push_back(SCRIPT_ARG_NUMBER);
    Values.push_back(Arg.toLongLong());
    return;
  case QMetaType::QString:
  case QMetaType::QByteArray:
  case QMetaType::QChar:
    Texts.push_back(Arg.toString().toUtf8()); // zero-terminated by QByteArray
    Kinds.push_back(SCRIPT_ARG_TEXT);
    Values.push_back(0); // the address is filled in once Texts stops growing
    return;
  default:
    Kinds.push_back(SCRIPT_ARG_NUMBER);
    Values.push_back(0);
    return;
  }
}

// Steps 2 and 3 of a call: the interpreter's code.
I32 _RunFunc(const QByteArray& Name, const QList<QVariant>& Args, I64* pResult) {
  // A caller that takes the result gets it from a function without parameters too.
  if (Args.isEmpty() && pResult == nullptr) return SCRIPT_CallFunc(Name.constData());
  std::vector<U8> Kinds;
  std::vector<I64> Values;
  std::vector<QByteArray> Texts;
  Texts.reserve((size_t)Args.size());
  for (const QVariant& Arg : Args)
    _AddArg(Arg, Kinds, Values, Texts);
  size_t NextText = 0;
  for (size_t i = 0; i < Kinds.size(); i++) {
    if (Kinds[i] == SCRIPT_ARG_TEXT) Values[i] = (I64)(uintptr_t)Texts[NextText++].constData();
  }
  I64 Result = 0;
  const I32 r =
      SCRIPT_CallFuncEx(Name.constData(), (U32)Kinds.size(), Kinds.data(), Values.data(), &Result);
  if (pResult != nullptr) *pResult = Result;
  return r;
}

// Raises the call level and sets the function id for the length of a call.
class CALL_SCOPE {
public:
  explicit CALL_SCOPE(I32 FuncId) {
    _State.CallLevel++;
    _State.CurrentFuncId = FuncId;
  }
  ~CALL_SCOPE() {
    _State.CurrentFuncId = -1;
    _State.CallLevel--;
  }
  CALL_SCOPE(const CALL_SCOPE&) = delete;
  CALL_SCOPE& operator=(const CALL_SCOPE&) = delete;
};

// The checks before a call, in order: the refusing code with its error text, or 1 to run.
I32 _CheckCall(const QString& Name, const QList<QVariant>& Args) {
  if (_State.pCtx == nullptr) {
    _State.sError = QStringLiteral("script interpreter not allocated");
    return PROJSCRIPT_NO_CONTEXT;
  }
  if (_State.bClosing) {
    _State.sError = QStringLiteral("script is closing");
    return 0;
  }
  // The text of the failure that set the flag stays: it tells why nothing runs.
  if (_State.bError) {
    if (_State.sError.isEmpty()) _State.sError = QStringLiteral("syntax error");
    return PROJSCRIPT_HAS_ERROR;
  }
  if (Name.isEmpty()) {
    _State.sError = QStringLiteral("empty function name");
    return PROJSCRIPT_BAD_NAME;
  }
  if (_State.CallLevel > PROJSCRIPT_MAX_CALL_LEVEL) {
    _State.sError = QStringLiteral("maximum call level reached");
    return PROJSCRIPT_TOO_DEEP;
  }
  if (Args.size() > PROJSCRIPT_MAX_ARGS) {
    _State.sError = QStringLiteral("maximum amount of function parameters (%1) exceeded")
                        .arg(PROJSCRIPT_MAX_ARGS);
    return PROJSCRIPT_TOO_MANY_ARGS;
  }
  return 1;
}

// Reads and loads the file at the path; the missing-file error when it is gone.
I32 _LoadFileAt(const QString& Path) {
  PROJSCRIPT_SetFilePath(Path);
  return PROJSCRIPT_LoadFile(Path);
}

bool _DefinesOnProjectLoad() {
  const QByteArray Name = PROJSCRIPT_GetHookName(HOOK_ON_PROJECT_LOAD).toUtf8();
  return _State.pCtx != nullptr &&
         SCRIPT_FindSymbol(_State.pCtx, Name.constData(), (U32)Name.size()) != nullptr;
}

// "YAPI::FileLoadGen" gives "FileLoad".
QString _CommandName(const char* sFuncName) {
  QString Name = QString::fromLatin1(sFuncName ? sFuncName : "");
  if (Name.startsWith(QLatin1String("YAPI::"))) Name.remove(0, 6);
  if (Name.endsWith(QLatin1String("Gen"))) Name.chop(3);
  return Name;
}

} // namespace

void _OnScriptError(SCRIPT_CONTEXT* pCtx, void*) {
  _SetError(QString::fromUtf8(pCtx->sErrorMsg), pCtx->Line, pCtx->ErrorColumn);
}

//
// Set-up
//

void PROJSCRIPT_Init() {
  PROJSCRIPT_InitHookTable();
  PROJSCRIPT_SetIsHookDefinedFunc(&_IsHookDefined);
  CONST_SetDeclareFunc(&_DeclareDefinedConstant);
  APP_SetProjectDirFunc(&_ProjectDir);
}

void PROJSCRIPT_Exit() {
  PROJSCRIPT_SetIsHookDefinedFunc(nullptr);
  CONST_SetDeclareFunc(nullptr);
  APP_SetProjectDirFunc(nullptr);
  PROJSCRIPT_Reset();
  _State.bClosing = false;
  _State.sFileDir.clear();
}

void _PROJSCRIPT_SetClock(PROJSCRIPT_CLOCK_FUNC* pfClock) {
  _pfClock = pfClock;
}

//
// State
//

void PROJSCRIPT_SetFilePath(const QString& Path) {
  _State.sFilePath = Path;
  _State.sFileDir = YFile::GetDirPath(Path);
  // Only the project's own folder or the start folder become the current directory.
  if (!_State.sFileDir.isEmpty() && QDir(_State.sFileDir).exists())
    QDir::setCurrent(_State.sFileDir);
  else if (!APP_GetStartDir().isEmpty())
    QDir::setCurrent(APP_GetStartDir());
}

QString PROJSCRIPT_GetFilePath() {
  return _State.sFilePath;
}

QString PROJSCRIPT_GetFileDir() {
  return _State.sFileDir;
}

QString PROJSCRIPT_GetText() {
  return QString::fromUtf8(_State.Text);
}

QString PROJSCRIPT_GetErrorText() {
  return _FormatError(_State.sError, _State.ErrorLine, _State.ErrorColumn);
}

bool PROJSCRIPT_HasError() {
  return _State.bError;
}

void PROJSCRIPT_SetError(const QString& Text) {
  _State.bError = true;
  _State.sError = Text;
}

U32 PROJSCRIPT_GetCallLevel() {
  return _State.CallLevel;
}

I32 PROJSCRIPT_GetCurrentFuncId() {
  return _State.CurrentFuncId;
}

SCRIPT_CONTEXT* PROJSCRIPT_GetContext() {
  return _State.pCtx;
}

void PROJSCRIPT_SetClosing() {
  _State.bClosing = true;
  if (_State.pCtx != nullptr) _State.pCtx->bStop = true;
}

void PROJSCRIPT_Reset() {
  _FreeScript();
  _State.sFilePath.clear();
  _State.TextHash = 0;
  _State.sError.clear();
  _State.CallLevel = 0;
  _State.ErrorLine = -1;
  _State.ErrorColumn = -1;
  _State.CurrentFuncId = -1;
  _State.bError = false;
}

//
// Loading and saving
//

bool _WaitForAllScriptFunctionsToReturn() {
  const QString Timeout = QString::number(PROJSCRIPT_WAIT_TIMEOUT_MS);
  LOG_FileOnly(QStringLiteral("Entering _WaitForAllScriptFunctionsToReturn, Timeout=") + Timeout);
  const U32 Start = _Now();
  while (_State.CallLevel != 0) {
    if (_Now() - Start >= (U32)PROJSCRIPT_WAIT_TIMEOUT_MS || DEVSESSION_IsAppExiting()) break;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  LOG_FileOnly(QStringLiteral("Leaving _WaitForAllScriptFunctionsToReturn, Timeout=") + Timeout);
  return _State.CallLevel != 0;
}

I32 PROJSCRIPT_Load(const QString& Text) {
  const QString Path = _State.sFilePath;
  PROJSCRIPT_SetClosing();
  if (_WaitForAllScriptFunctionsToReturn()) {
    _SetError(QStringLiteral("cannot parse script text: script function still executing"));
    return -1;
  }
  PROJSCRIPT_Reset();
  _State.sFilePath = Path;
  if (Text.isEmpty()) {
    _SetError(QStringLiteral("empty file"));
    return -1;
  }
  if (!_BuildScript(Text.toUtf8())) {
    _FreeScript();
    _State.bError = true;
    return -1;
  }
  _State.bClosing = false;
  _State.bError = false;
  return 0;
}

I32 PROJSCRIPT_LoadFile(const QString& Path) {
  if (!YFile::FileExists(Path)) {
    _SetError(_MsgText(MSG_FILE_NOT_FOUND) + QStringLiteral(": ") + Path);
    return -1;
  }
  return PROJSCRIPT_Load(YFile::ReadText(Path));
}

I32 PROJSCRIPT_Open(const QString& Path) {
  if (_State.CallLevel != 0) {
    LOG_Warning(_MsgText(MSG_SCRIPT_RELOAD_BUSY));
    return -1;
  }
  _State.bClosing = false;
  const I32 r = _LoadFileAt(Path);
  if (r < 0) return r;
  if (_DefinesOnProjectLoad()) return 0;
  PROJSCRIPT_ReportMissingOnProjectLoad();
  return -1;
}

I32 PROJSCRIPT_ReloadIfChanged() {
  // A loaded project file that vanished counts as changed once: the reload reports it.
  const bool Vanished = !_State.sFilePath.isEmpty() && _State.pCtx != nullptr && !_State.bError &&
                        !YFile::FileExists(_State.sFilePath);
  if (!Vanished && !PROJSCRIPT_HasFileChanged()) return 0;
  if (_State.CallLevel != 0) {
    LOG_Warning(_MsgText(MSG_SCRIPT_RELOAD_BUSY));
    return 1;
  }
  _State.bClosing = false;
  if (_LoadFileAt(_State.sFilePath) == 0 && !_DefinesOnProjectLoad())
    PROJSCRIPT_ReportMissingOnProjectLoad();
  return 1;
}

bool PROJSCRIPT_HasFileChanged() {
  if (_State.sFilePath.isEmpty() || !YFile::FileExists(_State.sFilePath)) return false;
  return (U32)qHash(YFile::ReadText(_State.sFilePath).toUtf8()) != _State.TextHash;
}

I32 PROJSCRIPT_SaveFile(const QString& Path, const QString& Text) {
  if (Text.isEmpty()) {
    const I32 r = YFile::ReplaceText(Path, QString::fromUtf8(_State.Text), nullptr, true);
    if (r == 0) _State.TextHash = (U32)qHash(_State.Text);
    return r;
  }
  QString Out = Text;
  Out.replace(PROJSCRIPT_BuildFileHeader(QString()), PROJSCRIPT_BuildFileHeader(Path));
  const I32 r = YFile::ReplaceText(Path, Out, nullptr, true);
  if (r == 0) _State.TextHash = (U32)qHash(Out.toUtf8());
  return r;
}

namespace {

// The first error of a check, kept apart from the loaded script's state.
struct CHECK_ERROR {
  QString sText; // reason, line and column; empty when none
};

void _OnCheckError(SCRIPT_CONTEXT* pCtx, void* pHookData) {
  auto* pError = (CHECK_ERROR*)pHookData;
  if (pError->sText.isEmpty())
    pError->sText = _FormatError(QString::fromUtf8(pCtx->sErrorMsg), pCtx->Line, pCtx->ErrorColumn);
}

} // namespace

bool PROJSCRIPT_CheckText(const QString& Text, QString* pWhy) {
  const QByteArray Utf8 = Text.toUtf8();
  CHECK_ERROR Error;
  Error.sText = Utf8.isEmpty() ? QStringLiteral("empty file") : _CheckText(Utf8);
  if (Error.sText.isEmpty()) {
    std::unique_ptr<U8[]> pHeap(new U8[SCRIPT_HEAP_SIZE]());
    SCRIPT_CONTEXT* pCtx =
        SCRIPT_Create(pHeap.get(), SCRIPT_HEAP_SIZE, Utf8.constData(), &_OnCheckError, &Error);
    const QByteArray Name = PROJSCRIPT_GetHookName(HOOK_ON_PROJECT_LOAD).toUtf8();
    if (pCtx == nullptr) {
      Error.sText = QStringLiteral("could not allocate script heap");
    } else {
      PROJSCRIPT_RegisterConstants(pCtx);
      PROJSCRIPT_RegisterAPIFuncs(pCtx);
      if (SCRIPT_Parse(pCtx) == 0 && SCRIPT_CheckFunc(pCtx, Name.constData()) == SCRIPT_NOT_FOUND)
        Error.sText =
            _MsgText(MSG_USER_FUNC_MISSING) + QStringLiteral(": ") + QString::fromUtf8(Name);
      if (Error.sText.isEmpty() && pCtx->bError)
        Error.sText = QStringLiteral("script parse failed");
    }
  }
  if (pWhy != nullptr) *pWhy = Error.sText;
  return Error.sText.isEmpty();
}

I32 PROJSCRIPT_RegisterConstants(SCRIPT_CONTEXT* pCtx) {
  if (pCtx == nullptr) return 0;
  I32 Count = 0;
  for (I32 i = 0; i < CONST_GetCount(); i++) {
    const SCRIPT_CONSTANT* pConst = CONST_GetAt(i);
    Count += _DeclareConstant(pCtx, pConst->sName, pConst->Value);
    if (pConst->sName != nullptr)
      Count += _DeclareConstant(pCtx, CONST_GetAliasName(pConst->sName), pConst->Value);
  }
  for (I32 Id = 0; Id < SYSVAR_COUNT; Id++)
    Count += _DeclareConstant(pCtx, SYSVAR_GetName((SYSVAR_ID)Id), Id);
  for (I32 Id = 0; Id < COLOR_COUNT; Id++)
    Count += _DeclareConstant(pCtx, STYLEIDS_GetColorName((U32)Id), Id);
  for (I32 Id = 0; Id < FONT_COUNT; Id++)
    Count += _DeclareConstant(pCtx, STYLEIDS_GetFontName((U32)Id), Id);
  return Count;
}

I32 PROJSCRIPT_RegisterAPIFunc(SCRIPT_CONTEXT* pCtx, const QString& Prototype,
                               SCRIPT_API_ENTRY* pfEntry, bool UntypedArgs) {
  if (SCRIPT_AddAPIFunc(pCtx, StrConv::ToUtf8(Prototype), pfEntry, UntypedArgs) == 0) return 0;
  LOG_Error(QStringLiteral("Error registering API function ") + Prototype);
  return -1;
}

I32 PROJSCRIPT_RegisterAPIFuncs(SCRIPT_CONTEXT* pCtx) {
  I32 NumFailed = 0;
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    const GUI_ACTION Rec = ACTION_Get(Id);
    if (Rec.pfScriptFunc == nullptr || Rec.sPrototype.isEmpty()) continue;
    auto* pfEntry = (SCRIPT_API_ENTRY*)Rec.pfScriptFunc;
    const bool Untyped = Rec.bUntypedArgs != 0;
    if (PROJSCRIPT_RegisterAPIFunc(pCtx, Rec.sPrototype, pfEntry, Untyped) != 0) NumFailed++;
    const QString Alias = ACTION_GetAliasPrototype(Id);
    if (!Alias.isEmpty() && PROJSCRIPT_RegisterAPIFunc(pCtx, Alias, pfEntry, Untyped) != 0)
      NumFailed++;
  }
  return NumFailed;
}

void PROJSCRIPT_ReportMissingOnProjectLoad() {
  _SetError(_MsgText(MSG_USER_FUNC_MISSING) + QStringLiteral(": ") +
            PROJSCRIPT_GetHookName(HOOK_ON_PROJECT_LOAD));
}

//
// Calls
//

I32 PROJSCRIPT_CallFunc(const QString& Name, I32 FuncId, const QList<QVariant>& Args,
                        I64* pResult) {
  if (pResult != nullptr) *pResult = 0;
  const I32 Check = _CheckCall(Name, Args);
  if (Check != 1) return Check;
  if (_State.CallLevel == 0) {
    _State.LastPollTime = _State.RunStartTime = _Now();
    _State.bBusyNoted = false;
  }
  I32 r;
  {
    CALL_SCOPE Scope(FuncId);
    r = _RunFunc(Name.toUtf8(), Args, pResult);
  }
  if (r == SCRIPT_FAILED && _State.bStopRequested && _State.StopLine >= 0)
    _SetError(QStringLiteral("stopped by the user"), _State.StopLine, _State.StopColumn);
  if (_State.CallLevel == 0 && _State.bStopRequested) {
    _State.bStopRequested = false;
    _State.StopLine = _State.StopColumn = -1;
    if (_State.pCtx != nullptr && !_State.bClosing) _State.pCtx->bStop = false;
  }
  // A failure inside a hook names the hook beside the interpreter's reason and position.
  if (r == SCRIPT_FAILED && FuncId >= 0 && FuncId < HOOK_COUNT) {
    QString Text =
        _MsgText(MSG_SCRIPT_FUNC_ERROR) + QLatin1Char(' ') + PROJSCRIPT_GetHookName(FuncId);
    const bool Reason = _State.bError && !_State.sError.isEmpty();
    if (Reason) Text += QStringLiteral(": ") + _State.sError;
    _SetError(Text, Reason ? _State.ErrorLine : -1, Reason ? _State.ErrorColumn : -1);
  }
  return r;
}

void PROJSCRIPT_SetBusyFunc(PROJSCRIPT_BUSY_FUNC* pfBusy) {
  _pfBusy = pfBusy;
}

// The stop itself happens at the next poll, which knows where the function is.
void PROJSCRIPT_StopRunningFunctions() {
  if (_State.CallLevel == 0 || _State.pCtx == nullptr) return;
  _State.bStopRequested = true;
}

I32 PROJSCRIPT_CallHook(I32 HookId) {
  const SCRIPT_HOOK* pHook = PROJSCRIPT_FindHook(HookId);
  if (pHook == nullptr) {
    _State.sError = QStringLiteral("invalid function ID: %1").arg(HookId);
    return PROJSCRIPT_BAD_NAME;
  }
  const QString Name = PROJSCRIPT_GetHookName(HookId);
  if (Name.isEmpty()) {
    _State.sError = QStringLiteral("invalid function prototype: ") + pHook->sPrototype;
    return PROJSCRIPT_BAD_PROTOTYPE;
  }
  return PROJSCRIPT_CallFunc(Name, HookId);
}

bool PROJSCRIPT_CheckStringArg(I64 Addr, const char* sFuncName) {
  if (SCRIPT_GetText(SCRIPT_GetCurrent(), Addr) != nullptr) return true;
  QString Line = _MsgText(MSG_STRING_EXPECTED).remove(QLatin1Char('.'));
  const QString Name = _CommandName(sFuncName);
  if (!Name.isEmpty()) Line += QStringLiteral(" in command ") + StrConv::AddQuotes(Name);
  Line += QStringLiteral(": ") + StrConv::HexToStr((U64)Addr, 0, true, false, false) +
          QLatin1Char(' ') + StrConv::AddParens(QString::number(Addr));
  LOG_Error(Line);
  return false;
}

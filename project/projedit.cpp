// Edits of the settings lines in the project script's OnProjectLoad function.
#include "project/projedit.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>

#include "core/const.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/projscript.h"

namespace {

// The command names of the probe settings, trace settings and memory map dialogs, in order.
const char* const _asProbeCommands[] = {
    "Project.SetCorePlugin", "Project.SetDevice",       "Project.SetHostIF",
    "Project.SetTargetIF",   "Project.SetTIFSpeed",     "Project.SetJTAGConfig",
    "Target.SetEndianess",   "Project.SetYelkinScript",
};
const char* const _asTraceCommands[] = {
    "Project.SetTraceSource",
    "Project.SetTraceTiming",
    "Project.SetTracePortWidth",
    "Project.ConfigSWO",
};
const SYSVAR_ID _aTraceVars[] = {VAR_TRACE_MAX_INST_CNT, VAR_TRACE_TIMESTAMPS_ENABLED,
                                 VAR_TRACE_CORE_CLOCK};
const char* const _asMemoryMapCommands[] = {"Target.AddMemorySegment"};
const char _sAddSvdFile[] = "Project.AddSvdFile";
// Commands whose lines belong to the dialog-generated section beside the four dialogs' keys.
const char* const _asListedCommands[] = {
    _sAddSvdFile,
    "Project.AddPathSubstitute",
    "Project.ConfigSemihosting",
};

const char _sEditSysVar[] = "Edit.SysVar";
const char _sEditPreference[] = "Edit.Preference";
const char _sAnyText[] = ".*";

template <size_t N> void _AppendNames(QStringList* pKeys, const char* const (&asNames)[N]) {
  for (const char* sName : asNames)
    pKeys->append(QLatin1String(sName));
}

// The id of the command that sets the variable (the action table's variable field); -1: none.
int _FindSysVarCommand(I32 VarId) {
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    if (ACTION_Get(Id).SysVarId == VarId && !ACTION_GetCommandName(Id).isEmpty()) return Id;
  }
  return -1;
}

// The call text of a command with the arguments; its stored arguments are cleared afterwards.
QString _CallText(int Id, const QVariant& A1, const QVariant& A2 = QVariant()) {
  ACTION_SetArgVariants(Id, A1, A2);
  const QString Line = ACTION_FormatCall(Id);
  ACTION_SetArgs(Id, QStringList());
  return Line;
}

// Whether a line can stand in a project file as it is: one line, its strings closed.
bool _IsWritableLine(const QString& Line) {
  return !Line.contains(QLatin1Char('\n')) && !Line.contains(QLatin1Char('\r')) &&
         Line.count(QLatin1Char('"')) % 2 == 0;
}

PROJEDIT_WARNING_BOX _pfWarningBox = nullptr;

const QString _sNoInsertPosition = QStringLiteral(
    "could not determine text insertion position.\nVerify that script function 'OnProjectLoad' "
    "is present.");

QString _MsgText(MSG_ID Id) {
  char acText[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(Id, acText, (I32)sizeof(acText)));
}

// Characters of a project-language name ("." included: File.Open is one name).
bool _IsNameChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.');
}

// The end of a comment or string literal that starts at i, or i when none starts there. A line
// comment ends before its line feed, a string literal at its quote or its line's end, an open
// block comment at the end of the text.
qsizetype _SkipNonCode(const QString& Text, qsizetype i) {
  const qsizetype n = Text.size();
  if (Text[i] == QLatin1Char('"')) {
    qsizetype j = i + 1;
    while (j < n && Text[j] != QLatin1Char('"') && Text[j] != QLatin1Char('\n'))
      j++;
    return j < n && Text[j] == QLatin1Char('"') ? j + 1 : j;
  }
  if (Text[i] != QLatin1Char('/') || i + 1 >= n) return i;
  if (Text[i + 1] == QLatin1Char('/')) {
    const qsizetype j = Text.indexOf(QLatin1Char('\n'), i);
    return j < 0 ? n : j;
  }
  if (Text[i + 1] == QLatin1Char('*')) {
    const qsizetype j = Text.indexOf(QLatin1String("*/"), i + 2);
    return j < 0 ? n : j + 2;
  }
  return i;
}

// The next character of code at or after i that is no blank; Text.size() when none.
qsizetype _SkipBlanks(const QString& Text, qsizetype i) {
  while (i < Text.size()) {
    const qsizetype j = _SkipNonCode(Text, i);
    if (j != i) {
      i = j;
    } else if (Text[i].isSpace()) {
      i++;
    } else {
      break;
    }
  }
  return i;
}

// The position of the bracket that closes the one at Open (comments and strings skipped);
// -1 when it is not closed.
qsizetype _MatchBracket(const QString& Text, qsizetype Open, QChar OpenChar, QChar CloseChar) {
  int Depth = 0;
  for (qsizetype i = Open; i < Text.size();) {
    const qsizetype j = _SkipNonCode(Text, i);
    if (j != i) {
      i = j;
      continue;
    }
    if (Text[i] == OpenChar) Depth++;
    if (Text[i] == CloseChar && --Depth == 0) return i;
    i++;
  }
  return -1;
}

// The opening brace of the definition of the function Name: the name as a whole word of code,
// its parameter list, then "{" (a prototype's ";" does not count); -1 when there is none.
qsizetype _FindFunctionBrace(const QString& Text, const QString& Name) {
  for (qsizetype i = 0; i < Text.size();) {
    const qsizetype j = _SkipNonCode(Text, i);
    if (j != i) {
      i = j;
      continue;
    }
    if (!_IsNameChar(Text[i])) {
      i++;
      continue;
    }
    qsizetype End = i;
    while (End < Text.size() && _IsNameChar(Text[End]))
      End++;
    if (QStringView(Text).mid(i, End - i) == Name) {
      const qsizetype Open = _SkipBlanks(Text, End);
      if (Open < Text.size() && Text[Open] == QLatin1Char('(')) {
        const qsizetype Close = _MatchBracket(Text, Open, QLatin1Char('('), QLatin1Char(')'));
        const qsizetype Brace = Close < 0 ? -1 : _SkipBlanks(Text, Close + 1);
        if (Brace >= 0 && Brace < Text.size() && Text[Brace] == QLatin1Char('{')) return Brace;
      }
    }
    i = End;
  }
  return -1;
}

// The body's text range: from its start up to the line feed before the closing brace.
qsizetype _BodyTextLength(qsizetype Start, qsizetype End) {
  return End > Start ? End - Start - 1 : 0;
}

// The value argument of a variable's line as the project language reads it back: a text
// quoted, a script constant or number as it is; a choice name that is neither (such as "Half
// Space") would not load, so its number stands in its place.
QString _ValueArg(const SYSVAR* pVar, I64 Value, const QString& ValueText) {
  if (SYSVAR_IsString(pVar)) return StrConv::AddQuotes(ValueText);
  bool IsNumber = false;
  ValueText.toULongLong(&IsNumber, 0);
  if (IsNumber || CONST_Find(ValueText.toUtf8().constData()) != nullptr) return ValueText;
  return QString::number(pVar->pType == &SYSVAR_TYPE_U64 ? Value : (I64)(U32)Value);
}

} // namespace

I32 PROJEDIT_FindProjectLoadBody(const QString& Text, qsizetype* pStart, qsizetype* pEnd) {
  const QString Name = PROJSCRIPT_GetHookName(HOOK_ON_PROJECT_LOAD);
  if (Name.isEmpty() || Text.isEmpty()) return -1;
  const qsizetype Brace = _FindFunctionBrace(Text, Name);
  const qsizetype Close =
      Brace < 0 ? -1 : _MatchBracket(Text, Brace, QLatin1Char('{'), QLatin1Char('}'));
  if (Close >= 0) {
    // The body starts on the line after the brace; a body closed on that line starts after it.
    const qsizetype LineEnd = Text.indexOf(QLatin1Char('\n'), Brace);
    *pStart = LineEnd >= 0 && LineEnd < Close ? LineEnd + 1 : Brace + 1;
    *pEnd = Close;
    return 0;
  }
  LOG_FileOnly(_MsgText(MSG_SCRIPT_FUNC_BOUNDS) + QLatin1Char(' ') + Name);
  return -1;
}

// The block comment that covers position i strictly inside (after its "/*"): its start, or -1.
static qsizetype _BlockCommentAround(const QList<QPair<qsizetype, qsizetype>>& aComments,
                                     qsizetype i) {
  for (const auto& Comment : aComments) {
    if (Comment.first < i && i < Comment.second) return Comment.first;
  }
  return -1;
}

// The block comments of the text as [start, end) ranges, found as the body search finds them.
static QList<QPair<qsizetype, qsizetype>> _BlockComments(const QString& Text) {
  QList<QPair<qsizetype, qsizetype>> aComments;
  for (qsizetype i = 0; i < Text.size();) {
    const qsizetype j = _SkipNonCode(Text, i);
    if (j == i) {
      i++;
      continue;
    }
    if (Text[i] == QLatin1Char('/') && Text[i + 1] == QLatin1Char('*')) aComments.append({i, j});
    i = j;
  }
  return aComments;
}

// A removed line that opens or closes a block comment leaves those delimiters behind, so that
// what was commented out stays so and the body's closing brace stays code.
bool PROJEDIT_RemoveLines(QString& Text, const QStringList& Keys, bool RegExp) {
  qsizetype Start = 0, End = 0;
  if (PROJEDIT_FindProjectLoadBody(Text, &Start, &End) != 0) return false;
  // Up to the closing brace: text before it on its line is a line of the body too.
  const qsizetype Len = End - Start;
  QList<QRegularExpression> aExprs;
  if (RegExp) {
    for (const QString& Key : Keys)
      aExprs.append(QRegularExpression(Key));
  }
  const QList<QPair<qsizetype, qsizetype>> aComments = _BlockComments(Text);
  QStringList Kept;
  qsizetype LineStart = Start;
  const QStringList Lines = Text.mid(Start, Len).split(QLatin1Char('\n'));
  for (const QString& Line : Lines) {
    const qsizetype LineEnd = LineStart + Line.size();
    // The brace's own line stays, so that it never joins a line comment above.
    const bool BraceLine = &Line == &Lines.last();
    const QString Trimmed = Line.trimmed();
    bool Match = false;
    for (qsizetype i = 0; i < Keys.size() && !Match; i++)
      Match = RegExp ? aExprs[i].match(Trimmed).hasMatch() : Trimmed.contains(Keys[i]);
    if (!Match) {
      Kept.append(Line);
    } else {
      const qsizetype Before = _BlockCommentAround(aComments, LineStart);
      const qsizetype After = _BlockCommentAround(aComments, LineEnd);
      if (Before != After) {
        const QString Indent = Trimmed.isEmpty() ? QString() : Line.left(Line.indexOf(Trimmed));
        QString Delimiters = Indent;
        if (Before >= 0) Delimiters += QLatin1String("*/");
        if (Before >= 0 && After >= 0) Delimiters += QLatin1Char(' ');
        if (After >= 0) Delimiters += QLatin1String("/*");
        if (Line.endsWith(QLatin1Char('\r'))) Delimiters += QLatin1Char('\r');
        Kept.append(Delimiters);
      } else if (BraceLine) {
        Kept.append(QString());
      }
    }
    LineStart = LineEnd + 1;
  }
  Text.replace(Start, Len, Kept.join(QLatin1Char('\n')));
  return true;
}

// Patterns take part literally, so Edit.SysVar and Edit.Preference lines go to the user lines.
void PROJEDIT_SplitBySection(const QStringList& Lines, QStringList* pDialogLines,
                             QStringList* pUserLines) {
  QStringList Keys = PROJEDIT_GetProbeSettingKeys() + PROJEDIT_GetTraceSettingKeys() +
                     PROJEDIT_GetSystemSettingKeys() + PROJEDIT_GetMemoryMapSettingKeys();
  _AppendNames(&Keys, _asListedCommands);
  for (const QString& Line : Lines) {
    bool Dialog = false;
    for (const QString& Key : Keys)
      Dialog = Dialog || Line.startsWith(Key);
    (Dialog ? pDialogLines : pUserLines)->append(Line);
  }
}

bool PROJEDIT_InsertLines(QString& Text, bool AtFront, bool DialogSection,
                          const QStringList& Lines) {
  qsizetype BodyStart = 0, BodyEnd = 0;
  if (PROJEDIT_FindProjectLoadBody(Text, &BodyStart, &BodyEnd) != 0) {
    PROJEDIT_ReportWriteError(_sNoInsertPosition);
    return false;
  }
  const QString DialogMarker = PROJSCRIPT_GetDialogSettingsMarker();
  const QString UserMarker = PROJSCRIPT_GetUserSettingsMarker();
  qsizetype Start = -1, End = BodyEnd;
  if (DialogSection) {
    const qsizetype Marker = Text.indexOf(DialogMarker, BodyStart);
    if (Marker >= 0) {
      Start = Marker + DialogMarker.size();
      const qsizetype User = Text.indexOf(UserMarker, BodyStart);
      if (User > Start && User < BodyEnd) End = User;
    }
  } else {
    const qsizetype Marker = Text.indexOf(UserMarker, BodyStart);
    if (Marker >= 0) Start = Marker + UserMarker.size();
  }
  if (Start < 0 || Start > BodyEnd || End < Start) {
    LOG_FileOnly(_MsgText(DialogSection ? MSG_NO_DIALOG_SECTION : MSG_NO_USER_SECTION));
    Start = BodyStart;
    End = BodyEnd;
  }
  const qsizetype Len = _BodyTextLength(Start, End);
  QStringList Section = Text.mid(Start, Len).split(QLatin1Char('\n'));
  if (!Lines.isEmpty()) Section = AtFront ? Lines + Section : Section + Lines;
  for (QString& Line : Section) {
    if (!Line.isEmpty()) Line = QStringLiteral("  ") + Line.trimmed();
  }
  QString Joined = Section.join(QLatin1Char('\n'));
  if (Start > 0 && Text[Start - 1] != QLatin1Char('\n')) Joined.prepend(QLatin1Char('\n'));
  Text.replace(Start, Len, Joined);
  return true;
}

// Why the project file at Path is not loaded: it does not parse, or it cannot be read.
QString _WhyNoText(const QString& Path) {
  QString Why;
  if (YFile::FileExists(Path) && !PROJSCRIPT_CheckText(YFile::ReadText(Path), &Why))
    return QStringLiteral("the project file does not parse: ") + Why;
  return _MsgText(MSG_PROJECT_READ_FAILED);
}

I32 PROJEDIT_WriteSettings(const QString& Path, bool AtFront, const QStringList& Lines,
                           const QStringList& Keys, bool RegExp) {
  const QString Old = PROJSCRIPT_GetText();
  if (Old.isEmpty()) {
    PROJEDIT_ReportWriteError(_WhyNoText(Path));
    return PROJEDIT_NO_TEXT;
  }
  for (const QString& Line : Lines) {
    if (_IsWritableLine(Line)) continue;
    PROJEDIT_ReportWriteError(QStringLiteral("the line \"%1\" cannot be written to a project "
                                             "file: it holds a line break or an open string.")
                                  .arg(Line));
    return PROJEDIT_BAD_VALUE;
  }
  QString Text = Old;
  qsizetype Start = 0, End = 0;
  if (PROJEDIT_FindProjectLoadBody(Text, &Start, &End) != 0) {
    PROJEDIT_ReportWriteError(_sNoInsertPosition);
    return PROJEDIT_NO_FUNCTION;
  }
  PROJEDIT_RemoveLines(Text, Keys, RegExp);
  QStringList DialogLines, UserLines;
  PROJEDIT_SplitBySection(Lines, &DialogLines, &UserLines);
  PROJEDIT_InsertLines(Text, AtFront, false, UserLines);
  PROJEDIT_InsertLines(Text, AtFront, true, DialogLines);
  if (Text == Old) return PROJEDIT_OK;
  // Nothing is written that would not load again.
  QString Why;
  if (!PROJSCRIPT_CheckText(Text, &Why)) {
    PROJEDIT_ReportWriteError(QStringLiteral("the updated project would not load: ") + Why);
    return PROJEDIT_CHECK_FAILED;
  }
  if (YFile::FileExists(Path) && YFile::ReplaceText(Path, Text, nullptr, true) != 0)
    return PROJEDIT_WRITE_FAILED;
  // A running script function keeps its text; the file has the new one all the same.
  if (PROJSCRIPT_GetCallLevel() == 0) PROJSCRIPT_Load(Text);
  return PROJEDIT_OK;
}

void PROJEDIT_ReportWriteError(const QString& Reason) {
  if (_pfWarningBox != nullptr) _pfWarningBox(Reason);
  LOG_Error(_MsgText(MSG_PROJECT_SETTINGS_WRITE_FAILED) + QStringLiteral(" :") + Reason);
}

void PROJEDIT_SetWarningBox(PROJEDIT_WARNING_BOX pfShow) {
  _pfWarningBox = pfShow;
}

//
// Key lists and the writers' lines
//

QStringList PROJEDIT_GetProbeSettingKeys() {
  QStringList Keys;
  _AppendNames(&Keys, _asProbeCommands);
  return Keys;
}

QStringList PROJEDIT_GetTraceSettingKeys() {
  QStringList Keys;
  _AppendNames(&Keys, _asTraceCommands);
  for (SYSVAR_ID Id : _aTraceVars)
    Keys.append(PROJEDIT_GetSysVarPattern(Id));
  return Keys;
}

QStringList PROJEDIT_GetSystemSettingKeys() {
  QStringList Keys;
  for (I32 Id : SYSVAR_GetListedIds()) {
    Keys.append(PROJEDIT_GetSysVarPattern(Id));
    const int Command = _FindSysVarCommand(Id);
    if (Command >= 0) Keys.append(ACTION_GetCommandName(Command));
  }
  return Keys;
}

QStringList PROJEDIT_GetMemoryMapSettingKeys() {
  QStringList Keys;
  _AppendNames(&Keys, _asMemoryMapCommands);
  return Keys;
}

QString PROJEDIT_GetSysVarPattern(I32 Id) {
  if (SYSVAR_GetEntry(Id) == nullptr) return QString();
  return QLatin1String(_sEditSysVar) + QLatin1String(_sAnyText) +
         QLatin1String(SYSVAR_GetName((SYSVAR_ID)Id));
}

bool PROJEDIT_CheckValueText(const QString& Setting, const QString& Value) {
  if (!Value.contains(QLatin1Char('"')) && !Value.contains(QLatin1Char('\n')) &&
      !Value.contains(QLatin1Char('\r')))
    return true;
  PROJEDIT_ReportWriteError(
      QStringLiteral("the value of %1 holds a double quote or a line break.").arg(Setting));
  return false;
}

// Preferences are written with Edit.Preference from the first persistent one on; the first
// preference, id 41, is session state and goes with Edit.SysVar.
I32 PROJEDIT_WriteSysVar(const QString& Path, I32 Id, I64 Value) {
  const SYSVAR* pVar = SYSVAR_GetEntry(Id);
  if (pVar == nullptr) return PROJEDIT_OK;
  const QString Name = QLatin1String(pVar->sName);
  const QString ValueText = SYSVAR_GetValueText(pVar, Value);
  if (!PROJEDIT_CheckValueText(Name, ValueText)) return PROJEDIT_BAD_VALUE;
  const bool Pref = Id >= SYSVAR_FIRST_PERSISTENT;
  const int Command = Pref ? ACTION_ID_EDIT_PREFERENCE : ACTION_ID_EDIT_SYSVAR;
  const QString Key =
      QLatin1String(Pref ? _sEditPreference : _sEditSysVar) + QLatin1String(_sAnyText) + Name;
  // Only the variable's width counts: a 32-bit variable stores the low half of the value.
  const I64 Default = SYSVAR_GetDefaultValue(pVar);
  const bool IsDefault =
      pVar->pType == &SYSVAR_TYPE_U64 ? Value == Default : (U32)Value == (U32)Default;
  QStringList Lines;
  if (!IsDefault) Lines.append(_CallText(Command, Name, _ValueArg(pVar, Value, ValueText)));
  return PROJEDIT_WriteSettings(Path, true, Lines, QStringList{Key}, true);
}

QStringList PROJEDIT_GetSystemSettingLines(I32* pResult) {
  // The two text variables a dialog may save whose command takes a name, written quoted.
  static const SYSVAR_ID aQuotedVars[] = {VAR_BREAK_AT_THIS_SYMBOL, VAR_STARTUP_COMPLETION_POINT};
  if (pResult != nullptr) *pResult = PROJEDIT_OK;
  QStringList Lines;
  for (I32 Id : SYSVAR_GetListedIds()) {
    const SYSVAR* pVar = SYSVAR_GetEntry(Id);
    if (!SYSVAR_IsNonDefault(pVar)) continue;
    const QString Name = QLatin1String(pVar->sName);
    const QString Value = SYSVAR_GetValueText(pVar);
    if (!PROJEDIT_CheckValueText(Name, Value)) {
      if (pResult != nullptr) *pResult = PROJEDIT_BAD_VALUE;
      return QStringList();
    }
    const int Command = _FindSysVarCommand(Id);
    const bool Quoted =
        std::find(std::begin(aQuotedVars), std::end(aQuotedVars), Id) != std::end(aQuotedVars);
    if (Command >= 0) {
      Lines.append(_CallText(Command, Value));
    } else if (Quoted) {
      Lines.append(QLatin1String(_sEditSysVar) + QStringLiteral(" (") + Name +
                   QStringLiteral(", ") + StrConv::AddQuotes(Value) + QStringLiteral(");"));
    } else {
      Lines.append(_CallText(ACTION_ID_EDIT_SYSVAR, Name,
                             _ValueArg(pVar, SYSVAR_GetInt((SYSVAR_ID)Id), Value)));
    }
  }
  return Lines;
}

QStringList PROJEDIT_GetSvdFileLines(const QString& Text) {
  QStringList Lines;
  for (const QString& Line : Text.split(QLatin1Char('\n'))) {
    if (Line.contains(QLatin1String(_sAddSvdFile))) Lines.append(Line.trimmed());
  }
  return Lines;
}

// Edits of the settings lines in the project script's OnProjectLoad function.
#include "project/projedit.h"

#include <QRegularExpression>

#include "core/log.h"
#include "core/msg.h"
#include "core/yfile.h"
#include "script/projscript.h"

namespace {

// Command names (and name patterns) whose lines belong to the dialog-generated section: the
// probe, trace and memory-map settings and three listed commands.
const char* const _asDialogSectionKeys[] = {
    // probe settings
    "Project.SetCorePlugin",
    "Project.SetDevice",
    "Project.SetHostIF",
    "Project.SetTargetIF",
    "Project.SetTIFSpeed",
    "Project.SetJTAGConfig",
    "Target.SetEndianess",
    "Project.SetYelkinScript",
    // trace settings
    "Project.SetTraceSource",
    "Project.SetTraceTiming",
    "Project.SetTracePortWidth",
    "Project.ConfigSWO",
    "Edit.SysVar.*VAR_TRACE_MAX_INST_CNT",
    "Edit.SysVar.*VAR_TRACE_TIMESTAMPS_ENABLED",
    "Edit.SysVar.*VAR_TRACE_CORE_CLOCK",
    // memory map
    "Target.AddMemorySegment",
    // listed commands
    "Project.AddSvdFile",
    "Project.AddPathSubstitute",
    "Project.ConfigSemihosting",
};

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

bool PROJEDIT_RemoveLines(QString& Text, const QStringList& Keys, bool RegExp) {
  qsizetype Start = 0, End = 0;
  if (PROJEDIT_FindProjectLoadBody(Text, &Start, &End) != 0) return false;
  const qsizetype Len = _BodyTextLength(Start, End);
  QList<QRegularExpression> aExprs;
  if (RegExp) {
    for (const QString& Key : Keys)
      aExprs.append(QRegularExpression(Key));
  }
  QStringList Kept;
  for (const QString& Line : Text.mid(Start, Len).split(QLatin1Char('\n'))) {
    const QString Trimmed = Line.trimmed();
    bool Match = false;
    for (qsizetype i = 0; i < Keys.size() && !Match; i++)
      Match = RegExp ? aExprs[i].match(Trimmed).hasMatch() : Trimmed.contains(Keys[i]);
    if (!Match) Kept.append(Line);
  }
  Text.replace(Start, Len, Kept.join(QLatin1Char('\n')));
  return true;
}

void PROJEDIT_SplitBySection(const QStringList& Lines, QStringList* pDialogLines,
                             QStringList* pUserLines) {
  for (const QString& Line : Lines) {
    bool Dialog = false;
    for (const char* sKey : _asDialogSectionKeys)
      Dialog = Dialog || Line.startsWith(QLatin1String(sKey));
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

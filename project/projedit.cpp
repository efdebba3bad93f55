// Edits of the settings lines in the project script's OnProjectLoad function.
#include "project/projedit.h"

#include <QRegularExpression>

#include "core/log.h"
#include "core/msg.h"
#include "core/yfile.h"
#include "gui/widgets/CMessageBox.h"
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

QString _MsgText(MSG_ID Id) {
  char acText[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(Id, acText, (I32)sizeof(acText)));
}

// The body's text range: from its start up to the line feed before the closing brace.
qsizetype _BodyTextLength(qsizetype Start, qsizetype End) {
  return End > Start ? End - Start - 1 : 0;
}

} // namespace

I32 PROJEDIT_FindProjectLoadBody(const QString& Text, qsizetype* pStart, qsizetype* pEnd) {
  const QString Name = PROJSCRIPT_GetHookName(HOOK_ON_PROJECT_LOAD);
  if (Name.isEmpty() || Text.isEmpty()) return -1;
  const qsizetype NamePos = Text.indexOf(Name);
  const qsizetype Brace = NamePos < 0 ? -1 : Text.indexOf(QLatin1Char('{'), NamePos);
  const qsizetype LineEnd = Brace < 0 ? -1 : Text.indexOf(QLatin1Char('\n'), Brace);
  if (LineEnd >= 0) {
    int Depth = 1;
    for (qsizetype i = LineEnd + 1; i < Text.size(); i++) {
      if (Text[i] == QLatin1Char('{')) Depth++;
      if (Text[i] == QLatin1Char('}') && --Depth == 0) {
        *pStart = LineEnd + 1;
        *pEnd = i;
        return 0;
      }
    }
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
    PROJEDIT_ReportWriteError(
        QStringLiteral("could not determine text insertion position.\nVerify that script "
                       "function 'OnProjectLoad' is present."));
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
  Text.replace(Start, Len, Section.join(QLatin1Char('\n')));
  return true;
}

I32 PROJEDIT_WriteSettings(const QString& Path, bool AtFront, const QStringList& Lines,
                           const QStringList& Keys, bool RegExp) {
  const QString Old = PROJSCRIPT_GetText();
  if (Old.isEmpty()) {
    PROJEDIT_ReportWriteError(_MsgText(MSG_PROJECT_READ_FAILED));
    return PROJEDIT_NO_TEXT;
  }
  QString Text = Old;
  PROJEDIT_RemoveLines(Text, Keys, RegExp);
  QStringList DialogLines, UserLines;
  PROJEDIT_SplitBySection(Lines, &DialogLines, &UserLines);
  PROJEDIT_InsertLines(Text, AtFront, false, UserLines);
  PROJEDIT_InsertLines(Text, AtFront, true, DialogLines);
  if (Text == Old) return PROJEDIT_OK;
  // A running script function keeps its text; the file gets the new one all the same.
  const bool Reload = PROJSCRIPT_GetCallLevel() == 0;
  if (Reload) PROJSCRIPT_Load(Text);
  if (YFile::FileExists(Path) && YFile::WriteText(Path, Text, nullptr, true) != 0) {
    if (Reload) PROJSCRIPT_Load(Old);
    return PROJEDIT_WRITE_FAILED;
  }
  return PROJEDIT_OK;
}

void PROJEDIT_ReportWriteError(const QString& Reason) {
  ShowProjectSaveError(Reason);
  LOG_Error(_MsgText(MSG_PROJECT_SETTINGS_WRITE_FAILED) + QStringLiteral(" :") + Reason);
}

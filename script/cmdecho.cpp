// The console's echo and error rules.
#include "script/cmdecho.h"

#include <QAction>

#include "core/cursor.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// Runs typed command lines and writes command echoes, errors and help to one installed sink. A
// typed line is parsed to a command id, checked for being enabled and then triggered. The
// triggered handler works before the command's slot and the performed handler after it; bEchoAfter
// decides which of them prints the echo. Arguments and results stay in the action registry between
// the two, so the order of reading and clearing them matters.
enum { MAX_DATA_BYTES_SHOWN = 16, MAX_VALUE_BYTES = 8 };

CMDECHO_LINE_FUNC* _pfSink = nullptr;

void _Print(const QString& Line, I32 ColorId) {
  if (_pfSink) _pfSink(Line, ColorId);
}

QString _Hex(U64 Value) {
  return StrConv::HexToStr(Value, 0, true, false, false);
}

// ", data is " and the bytes: up to 8 as one little-endian number, else the first 16.
QString _DataText(const QByteArray& Data) {
  if (Data.isEmpty()) return QString();
  if (Data.size() <= MAX_VALUE_BYTES) {
    // The bytes 34 12 load as 0x1234.
    const U64 Value = CURSOR_Load((const U8*)Data.constData(), (U32)Data.size(), false);
    return QStringLiteral(", data is ") + _Hex(Value);
  }
  QStringList Bytes;
  for (int i = 0; i < MAX_DATA_BYTES_SHOWN && i < Data.size(); i++)
    Bytes.append(_Hex((U8)Data[i]));
  QString Text = QStringLiteral(", data is ") + Bytes.join(QStringLiteral(", "));
  // 17 bytes leave 1 and take the singular text, 20 leave 4; 9 to 16 bytes give zero or less and
  // add no note.
  const int Rest = Data.size() - MAX_DATA_BYTES_SHOWN;
  if (Rest == 1) Text += QStringLiteral(" (1 further byte not displayed)");
  if (Rest > 1) Text += QStringLiteral(" (%1 further bytes not displayed)").arg(Rest);
  return Text;
}

void _PrintCommand(const GUI_ACTION& Rec, const QString& CallText) {
  QString Line = CallText;
  if (Rec.bHasResult) {
    // An echo printed before the slot finds the 0 that CMDECHO_OnActionTriggered has just stored;
    // only bEchoAfter lets the slot's own value show.
    Line += QStringLiteral(" // returns ") + _Hex((U64)ACTION_GetResultValue(Rec.Id));
    Line += _DataText(ACTION_GetResultData(Rec.Id));
  }
  _Print(Line, CMDECHO_COLOR_INFO);
}

void _PrintCommandError(QString Text, const QString& Reason) {
  // Every semicolon goes, not just the last: "Foo(1);" with the reason "bad" prints as "Foo(1):
  // bad".
  if (!Text.isEmpty()) Text = Text.remove(QLatin1Char(';')) + QStringLiteral(":");
  if (!Reason.isEmpty()) {
    _Print(Text + QStringLiteral(" ") + Reason, CMDECHO_COLOR_ERROR);
    return;
  }
  char acMsg[256];
  _Print(Text + QStringLiteral(" unknown command. ") +
             QString::fromUtf8(MSG_FormatPlain(MSG_TYPE_HELP, acMsg, sizeof(acMsg))),
         CMDECHO_COLOR_ERROR);
}

} // namespace

void CMDECHO_SetLineSink(CMDECHO_LINE_FUNC* pfSink) {
  _pfSink = pfSink;
}

int CMDECHO_ExecuteCommand(const QString& Line) {
  // Neither comparison trims the line, so " help" with a leading blank goes on to the parser.
  if (Line == QLatin1String("?") || Line.toLower() == QLatin1String("help")) {
    ACTION_Trigger(ACTION_ID_HELP_COMMANDS);
    return 1;
  }
  if (Line.trimmed().isEmpty()) {
    _PrintCommandError(Line, QString());
    return 0;
  }
  QString ErrorText;
  bool Ok = false;
  const GUI_ACTION Rec = ACTION_ParseCommandLine(Line, ErrorText, Ok);
  if (!Ok) {
    _PrintCommandError(Line, ErrorText);
    return 0;
  }
  if (!ACTION_IsEnabled(Rec.Id)) {
    CMDECHO_PrintCommandDisabled(Line);
    return 2;
  }
  ACTION_Trigger(Rec.Id);
  return 1;
}

void CMDECHO_OnActionTriggered(QAction* pAction) {
  const int Id = ACTION_GetId(pAction);
  if (pAction == nullptr || Id < 0 || Id >= ACTION_NUM_ACTIONS) return;
  // Any other command the user starts ends a running Util.Sleep; Util.Sleep itself keeps its
  // argument.
  if (!ACTION_IsFromScript() && Id != ACTION_ID_UTIL_SLEEP) ACTION_ResetArgs(ACTION_ID_UTIL_SLEEP);
  // Drops the value of an earlier run, so it cannot pass for the result of this one.
  ACTION_SetResultValue(Id, 0);
  const GUI_ACTION Rec = ACTION_Get(Id);
  // Leaves arguments and result untouched for CMDECHO_OnActionPerformed, which builds the echo
  // once the slot has run.
  if (Rec.bEchoAfter) return;
  const QString CallText = ACTION_FormatCallText(Rec);
  if (CallText.isEmpty()) {
    ACTION_ClearArgsAndResult(Id);
    return;
  }
  if (Rec.bEcho) _PrintCommand(Rec, CallText);
}

void CMDECHO_OnActionPerformed(QAction* pAction) {
  if (pAction == nullptr) return;
  const int Id = ACTION_GetId(pAction);
  if (Id < 0 || Id >= ACTION_NUM_ACTIONS || ACTION_AreArgsReset(Id)) {
    ACTION_ClearArgsAndResult(Id);
    return;
  }
  const GUI_ACTION Rec = ACTION_Get(Id);
  const QString CallText = ACTION_FormatCallText(Rec);
  if (CallText.isEmpty()) {
    ACTION_ClearArgsAndResult(Id);
    return;
  }
  // The echo has to come before the clearing below, because _PrintCommand reads the result from
  // the registry.
  if (Rec.bEchoAfter && Rec.bEcho) _PrintCommand(Rec, CallText);
  const QString Error = ACTION_GetResultText(Id);
  // An error text clears the record whatever bClearArgs says; after a success without that flag,
  // arguments and result stay in the registry.
  if (!Error.isEmpty()) {
    _PrintCommandError(CallText, Error);
    ACTION_ClearArgsAndResult(Id);
  } else if (Rec.bClearArgs) {
    ACTION_ClearArgsAndResult(Id);
  }
}

void CMDECHO_PrintCommandDisabled(const QString& Text) {
  _Print(ACTION_ParseCommandName(Text) + QStringLiteral(": Command disabled"), CMDECHO_COLOR_INFO);
}

void CMDECHO_PrintCommandHelp() {
  for (const QString& Line : ACTION_GetHelpLines())
    _Print(Line, CMDECHO_COLOR_INFO);
}

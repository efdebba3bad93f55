// The project-script host's services to the script commands.
#include "script/projscript.h"

#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "script/action.h"
#include "script/script.h"

namespace {

// "YAPI::FileLoadGen" gives "FileLoad".
QString _CommandName(const char* sFuncName) {
  QString Name = QString::fromLatin1(sFuncName ? sFuncName : "");
  if (Name.startsWith(QLatin1String("YAPI::"))) Name.remove(0, 6);
  if (Name.endsWith(QLatin1String("Gen"))) Name.chop(3);
  return Name;
}

QString _StringExpectedText() {
  char acText[MSG_TEXT_SIZE];
  QString Text =
      QString::fromLatin1(MSG_FormatPlain(MSG_STRING_EXPECTED, acText, (I32)sizeof(acText)));
  if (Text.endsWith(QLatin1Char('.'))) Text.chop(1);
  return Text;
}

bool _Register(SCRIPT_CONTEXT* pCtx, const QString& Prototype, const GUI_ACTION& Rec) {
  const QByteArray Text = Prototype.toUtf8();
  if (SCRIPT_AddAPIFunc(pCtx, Text.constData(), (SCRIPT_API_ENTRY*)Rec.pfScriptFunc,
                        Rec.bUntypedArgs != 0) == 0)
    return true;
  LOG_Error(QStringLiteral("Error registering API function ") + Prototype);
  return false;
}

} // namespace

bool PROJSCRIPT_CheckStringArg(I64 Addr, const char* sFuncName) {
  if (SCRIPT_GetText(SCRIPT_GetCurrent(), Addr) != nullptr) return true;
  QString Line = _StringExpectedText();
  const QString Name = _CommandName(sFuncName);
  if (!Name.isEmpty()) Line += QStringLiteral(" in command \"%1\"").arg(Name);
  Line += QStringLiteral(": %1 (%2)")
              .arg(StrConv::HexToStr((U64)Addr, 0, true, false, false))
              .arg((U64)Addr);
  LOG_Error(Line);
  return false;
}

I32 PROJSCRIPT_RegisterAPIFuncs(SCRIPT_CONTEXT* pCtx) {
  I32 NumFailed = 0;
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    const GUI_ACTION Rec = ACTION_Get(Id);
    if (Rec.pfScriptFunc == nullptr || Rec.sPrototype.isEmpty()) continue;
    if (!_Register(pCtx, Rec.sPrototype, Rec)) NumFailed++;
    const QString Alias = ACTION_GetAliasPrototype(Id);
    if (!Alias.isEmpty() && !_Register(pCtx, Alias, Rec)) NumFailed++;
  }
  return NumFailed;
}

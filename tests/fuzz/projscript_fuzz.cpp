// Fuzz target: a project file as the project-script host loads it (size and zero-byte checks,
// constants, the script commands, the parse, the hook test), then the same input's lines as
// the commands of a generated project file, which is loaded too. The input is UTF-8.

#include <cstdint>

#include <QString>
#include <QStringList>

#include "script/action_table.h"
#include "script/projscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  static const bool Ready = (ACTION_InitTable(), PROJSCRIPT_Init(), true);
  (void)Ready;
  const QString Text = QString::fromUtf8((const char*)pData, (qsizetype)Size);
  if (PROJSCRIPT_Load(Text) == 0) {
    for (U32 Id = 0; Id <= PROJSCRIPT_NUM_HOOKS; Id++)
      PROJSCRIPT_IsHookDefined(Id);
  }
  PROJSCRIPT_GetErrorText();
  const QString Generated =
      PROJSCRIPT_BuildProjectFileText(nullptr, Text.split(QLatin1Char('\n')), QString());
  PROJSCRIPT_Load(Generated);
  return 0;
}

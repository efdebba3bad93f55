// The commands a project text's OnProjectLoad gives more than once. It needs neither the
// project object nor a window, so the fuzz build has it as well.
#include "project/CProject.h"

#include <QHash>

#include "gui/widgets/syntax.h"
#include "project/projedit.h"
#include "script/action.h"

QStringList CProject::FindRepeatedCommandsIn(const QString& Text) {
  qsizetype Start = 0, End = 0;
  if (PROJEDIT_FindProjectLoadBody(Text, &Start, &End) != 0) return {};
  QString Body = Text.mid(Start, End - Start);
  // Comments become blanks; their line ends stay, so that lines keep their numbers.
  for (const SYNTAX_RANGE& Range : SYNTAX_GetCommentRanges(Body)) {
    for (I32 i = Range.Start; i < Range.Start + Range.Len && i < Body.size(); i++) {
      if (Body[i] != QLatin1Char('\n') && Body[i] != QLatin1Char('\r')) Body[i] = QLatin1Char(' ');
    }
  }
  QStringList Repeated;
  QHash<QString, int> Counts;
  for (const QString& Name : ACTION_GetCommandNames(Body.split(QLatin1Char('\n')))) {
    if (Name.isEmpty()) continue;
    if (ACTION_Get(ACTION_FindByCommandName(Name)).bMulti) continue;
    if (++Counts[Name] == 2) Repeated.append(Name);
  }
  return Repeated;
}

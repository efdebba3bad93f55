// Fuzz target: the command line's update of a project file. The input's first line holds the
// options, apart by "|": device, speed, target interface, host interface, its argument, JTAG
// configuration, program file, probe script; the rest is the project text. The options become
// settings lines, which the editor puts into the OnProjectLoad definition that it finds in the
// text; the result must keep the lines inside that definition, and the check of the interpreter
// must answer for both texts. A text that loads is then written into a project file by the
// whole edit: the file afterwards holds a text that loads, or its old bytes. The search for
// repeated commands answers each name once, a command that may not repeat and stands at least
// twice in the text; after the edit none of the new lines' commands is repeated.

#include <cstdint>
#include <cstdlib>

#include <QFile>
#include <QString>
#include <QStringList>

#include "core/hostif.h"
#include "core/yfile.h"
#include "project/CProject.h"
#include "project/projedit.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/projscript.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

CMD_LINE_PARAS _Options(const QString& Line) {
  const QStringList f = Line.split(QLatin1Char('|'));
  CMD_LINE_PARAS p;
  QString* const apField[] = {&p.sDevice,    &p.sSpeed,      &p.sTargetIF,    &p.sHostIF,
                              &p.sHostIFArg, &p.sJTAGConfig, &p.sProgramFile, &p.sYelkinScriptFile};
  for (qsizetype i = 0; i < f.size() && i < (qsizetype)(sizeof(apField) / sizeof(apField[0])); i++)
    *apField[i] = f[i];
  return p;
}

QByteArray _ReadBytes(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The repeated commands of a text: known commands that may not repeat, each once, each standing
// twice in the text at least.
QStringList _CheckRepeated(const QString& Text) {
  const QStringList Repeated = CProject::FindRepeatedCommandsIn(Text);
  for (const QString& Name : Repeated) {
    const int Id = ACTION_FindByCommandName(Name);
    if (Id < 0 || ACTION_Get(Id).bMulti) abort();
    if (Repeated.count(Name) != 1 || Text.count(Name) < 2) abort();
  }
  return Repeated;
}

// The whole edit on the loaded text, written into a project file that holds that text.
void _WriteThroughFile(const QString& Text, const QStringList& Lines) {
  if (PROJSCRIPT_Load(Text) != 0) return;
  const QString Path = QString::fromUtf8(FUZZ_ScratchPath("project.ydebug"));
  if (YFile::ReplaceText(Path, Text, nullptr, true) != 0) abort();
  const QByteArray Old = _ReadBytes(Path);
  const I32 r = PROJEDIT_WriteSettings(Path, true, Lines, ACTION_GetCommandNames(Lines), false);
  const QByteArray New = _ReadBytes(Path);
  if (r != PROJEDIT_OK) {
    if (New != Old) abort(); // a refused edit leaves the file alone
  } else if (New != Old && !PROJSCRIPT_CheckText(YFile::ReadText(Path), nullptr)) {
    abort(); // a written file loads again
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  static const bool Ready = (ACTION_InitTable(), PROJSCRIPT_Init(), true);
  (void)Ready;
  const QString Input = QString::fromUtf8((const char*)pData, (qsizetype)Size);
  const qsizetype Eol = Input.indexOf(QLatin1Char('\n'));
  const QString Text = Eol < 0 ? QString() : Input.mid(Eol + 1);
  QStringList Lines;
  if (!CProject::BuildFromCmdLine(_Options(Input.left(Eol < 0 ? Input.size() : Eol)), Lines, false))
    return 0;
  PROJSCRIPT_CheckText(Text, nullptr);
  _CheckRepeated(Text);
  qsizetype Start = 0, End = 0;
  if (PROJEDIT_FindProjectLoadBody(Text, &Start, &End) != 0) return 0;
  if (Start < 0 || Start > End || End >= Text.size()) abort();
  QString New = Text;
  PROJEDIT_RemoveLines(New, ACTION_GetCommandNames(Lines), false);
  QStringList DialogLines, UserLines;
  PROJEDIT_SplitBySection(Lines, &DialogLines, &UserLines);
  if (!PROJEDIT_InsertLines(New, true, false, UserLines) ||
      !PROJEDIT_InsertLines(New, true, true, DialogLines))
    abort(); // the body was found above
  if (PROJEDIT_FindProjectLoadBody(New, &Start, &End) != 0) abort();
  for (const QString& Line : Lines) {
    const qsizetype At = New.indexOf(Line, Start);
    if (At < 0 || At >= End) abort(); // a settings line outside the function
  }
  // Every old line of the new lines' commands went, each new line stands once.
  const QStringList Repeated = _CheckRepeated(New);
  for (const QString& Name : ACTION_GetCommandNames(Lines)) {
    if (Repeated.contains(Name)) abort();
  }
  PROJSCRIPT_CheckText(New, nullptr);
  _WriteThroughFile(Text, Lines);
  return 0;
}

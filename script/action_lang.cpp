// The console command language: command names, argument splitting, typed lines, call texts,
// the help table and the command-name list.
#include <QAction>

#include <map>

#include "core/const.h"
#include "core/srcloc.h"
#include "core/strconv.h"
#include "script/action.h"

namespace {

// Turns typed console lines into actions with stored arguments, and actions back into text for
// calls and help. ACTION_ParseCommandLine takes the name from the line, splits the arguments,
// picks an id by name and argument count, and leaves the arguments in that action's QAction data.
// ACTION_FormatCallText reads the same data back, so its text shows what was stored last. No
// command is run here; running it is up to the caller. The help table and the name list only read
// the registry.
enum { HELP_COL_ARGS = 29, HELP_COL_HOTKEY = 56, HELP_COL_DESCR = 76, HELP_RULE_LEN = 150 };

// A text that already reaches Column comes back unchanged, so an overlong field shifts the rest of
// its line instead of being cut.
QString _PadTo(QString Line, int Column) {
  while (Line.size() < Column)
    Line += QLatin1Char(' ');
  return Line;
}

// Splits at Sep outside double quotes, keeping empty parts; the text's own characters stay.
QStringList _SplitOutsideQuotes(const QString& Text, QChar Sep) {
  QStringList Parts;
  QString Part;
  bool InQuotes = false;
  for (QChar c : Text) {
    // The quote toggles the state and is also kept in the part, because ACTION_SplitArgs later
    // reads it to tell strings from other arguments.
    if (c == QLatin1Char('"')) InQuotes = !InQuotes;
    if (c == Sep && !InQuotes) {
      Parts.append(Part);
      Part.clear();
      continue;
    }
    Part += c;
  }
  // The last part has no separator after it. It is added even when empty, so "a," gives two parts
  // and an empty text gives one.
  Parts.append(Part);
  return Parts;
}

// The arguments' text and separator of a call-form or word-form text; false when it has none.
bool _ArgText(const QString& Text, QString* pArgs, QChar* pSep) {
  const int Open = Text.indexOf(QLatin1Char('('));
  if (Open >= 0) {
    // The last closing parenthesis ends the list, so an argument may contain parentheses itself.
    // "()" and a missing ")" both fail the next test and count as no arguments.
    const int Close = Text.lastIndexOf(QLatin1Char(')'));
    if (Close <= Open + 1) return false;
    *pArgs = Text.mid(Open + 1, Close - Open - 1);
    *pSep = QLatin1Char(',');
    return true;
  }
  int Start = 0; // the command word starts after leading white space
  while (Start < Text.size() && Text.at(Start).isSpace())
    Start++;
  const int Blank = Text.indexOf(QLatin1Char(' '), Start);
  if (Blank < 0) return false;
  *pArgs = Text.mid(Blank + 1).trimmed();
  *pSep = QLatin1Char(' ');
  return true;
}

// A text of file, line and column that names a known location becomes its display text.
QString _SrcLocText(const QString& Arg) {
  // Only a text with exactly two colons, such as "main.c:12:3", is tried as a location; any other
  // string argument passes through untouched.
  if (Arg.count(QLatin1Char(':')) != 2) return Arg;
  const CSrcLoc Loc = CSrcLoc::FromText(Arg);
  if (!Loc.IsValid()) return Arg;
  const QString Text = Loc.ToString();
  return Text.isEmpty() ? Arg : Text;
}

// Gives one stored argument the form it has in a call. A string argument is quoted; for others a
// known constant's name wins, a number stays as written, and a speed text becomes its plain
// number.
QString _CallArgText(int Id, int Index, const QString& Arg) {
  if (ACTION_IsStringArg(Id, Index)) return StrConv::AddQuotes(_SrcLocText(Arg));
  const QByteArray Utf8 = Arg.toUtf8();
  const SCRIPT_CONSTANT* pConst = CONST_Find(Utf8.constData());
  if (pConst != nullptr) return QLatin1String(pConst->sName);
  bool IsNumber = false;
  // Base 0 lets the prefix choose the base, so "0x10" counts as a number and keeps its hexadecimal
  // spelling.
  Arg.toULongLong(&IsNumber, 0);
  if (!IsNumber) {
    const I64 Speed = CONST_ParseSpeed(Utf8.constData());
    if (Speed >= 0) return QString::number(Speed);
  }
  return Arg;
}

} // namespace

// With a parenthesis the name is the last word before it, so a return type in front is skipped;
// without one it is the first word. pOk may be null.
QString ACTION_ParseCommandName(const QString& Text, bool* pOk) {
  if (pOk) *pOk = false;
  if (Text.isEmpty()) return QString();
  const int Open = Text.indexOf(QLatin1Char('('));
  if (Open < 0) {
    if (pOk) *pOk = true;
    return StrConv::FirstWord(Text);
  }
  // For "Edit.SysVar (a)" the parenthesis is at 12, End steps back over the blank to 10, Start
  // runs down to 0, and 11 characters are returned.
  int End = Open - 1;
  while (End > 0 && Text.at(End).isSpace())
    End--;
  if (End <= 0) return QString();
  int Start = End;
  while (Start > 0 && Text.at(Start - 1) != QLatin1Char(' '))
    Start--;
  if (Start >= End) return QString(); // one character is no name
  if (pOk) *pOk = true;
  return Text.mid(Start, End - Start + 1);
}

// Args and the flags added to Quoted run in parallel. Without arguments the result is empty and
// Quoted stays as it was.
QStringList ACTION_SplitArgs(const QString& Text, QList<bool>& Quoted) {
  QString ArgText;
  QChar Sep;
  if (!_ArgText(Text, &ArgText, &Sep)) return {};
  QStringList Args;
  QList<bool> Flags;
  for (const QString& Part : _SplitOutsideQuotes(ArgText, Sep)) {
    const QString Arg = Part.trimmed();
    // The flag has to be taken before the quotes are removed: afterwards "5" in quotes and a bare
    // 5 are the same text.
    Flags.append(Arg.startsWith(QLatin1Char('"')));
    Args.append(StrConv::RemoveQuotes(Arg));
  }
  // "(void)" declares no parameter: neither an argument nor its flag is given.
  if (Args.size() == 1 && !Flags[0] &&
      Args[0].compare(QLatin1String("void"), Qt::CaseInsensitive) == 0) {
    return {};
  }
  // The flags are appended, so Quoted must come in empty if its indexes are to match those of
  // Args.
  Quoted.append(Flags);
  return Args;
}

// On failure the default action is returned with Ok false. ErrorText is left alone when the line
// has no usable name, and set for an unknown command or a wrong argument type.
GUI_ACTION ACTION_ParseCommandLine(const QString& Line, QString& ErrorText, bool& Ok) {
  Ok = false;
  bool NameOk = false;
  const QString Name = ACTION_ParseCommandName(Line, &NameOk);
  if (!NameOk) return ACTION_Get(ACTION_DEFAULT_ID);
  QList<bool> Quoted;
  const QStringList Args = ACTION_SplitArgs(Line, Quoted);

  std::map<int, int> Candidates; // declared parameter count to id; a later one replaces
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    const QString CmdName = ACTION_GetCommandName(Id);
    // An action without a command name is passed over before its alias is looked at.
    if (CmdName.isEmpty()) continue;
    if (CmdName.compare(Name, Qt::CaseInsensitive) == 0 ||
        ACTION_GetCommandAlias(Id).compare(Name, Qt::CaseInsensitive) == 0) {
      Candidates[ACTION_GetArgCount(Id)] = Id;
    }
  }
  if (Candidates.empty()) {
    ErrorText = QStringLiteral("unknown command");
    return ACTION_Get(ACTION_DEFAULT_ID);
  }
  auto Match = Candidates.find((int)Args.size());
  const bool Exact = Match != Candidates.end();
  // Without an exact count the overload with the most parameters is taken: two arguments for
  // variants of one and three pick the one of three. The type check below is then skipped.
  const int Id = Exact ? Match->second : Candidates.rbegin()->second;
  if (Exact) {
    for (int i = 0; i < Args.size(); i++) {
      // Quotes must be present exactly where the parameter is a string; a quoted number and a bare
      // string are both refused.
      if (Quoted[i] != ACTION_IsStringArg(Id, i)) {
        ErrorText = QStringLiteral("wrong argument type: ") + Args[i];
        return ACTION_Get(ACTION_DEFAULT_ID);
      }
    }
  }
  if (QAction* pAction = ACTION_GetQAction(Id))
    pAction->setData(Args.isEmpty() ? QVariant() : QVariant(Args));
  Ok = true;
  return ACTION_Get(Id);
}

// Gives "Name();" without arguments and "Name (a, b);" with them; a record without a command name
// gives an empty text.
QString ACTION_FormatCallText(const GUI_ACTION& Record) {
  const QString Name = ACTION_GetCommandName(Record.Id);
  if (Name.isEmpty()) return QString();
  QStringList Args;
  QAction* pAction = ACTION_GetQAction(Record.Id);
  // Data of another type than a string list, including none, means no arguments. The formatting
  // below changes only the local list, not what the action holds.
  if (pAction != nullptr && pAction->data().typeId() == QMetaType::QStringList) {
    Args = ACTION_GetArgs(Record.Id);
    for (int i = 0; i < Args.size(); i++)
      Args[i] = _CallArgText(Record.Id, i, Args[i]);
  }
  const QString Joined = Args.join(QStringLiteral(", "));
  return Name + (Joined.isEmpty() ? QStringLiteral("()") : QStringLiteral(" (") + Joined + ")") +
         QStringLiteral(";");
}

QStringList ACTION_GetHelpLines() {
  std::map<QString, QString> Lines; // command name to line, in QString order
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    const GUI_ACTION Rec = ACTION_Get(Id);
    const QString Name = ACTION_GetCommandName(Id);
    // Only echoing commands that are bound to a QAction are listed.
    if (Rec.pAction == nullptr || !Rec.bEcho || Name.isEmpty()) continue;
    QString Line = _PadTo(Name, HELP_COL_ARGS);
    Line = _PadTo(Line + Rec.sArgNames, HELP_COL_HOTKEY);
    Line = _PadTo(Line + Rec.sShortcut.trimmed(), HELP_COL_DESCR);
    // Overloads share one name and thus one line; the one with the highest id remains.
    Lines[Name] = Line + Rec.sDescription.trimmed();
  }
  const QString Rule(HELP_RULE_LEN, QLatin1Char('-'));
  QString Header = _PadTo(QStringLiteral("Command"), HELP_COL_ARGS);
  Header = _PadTo(Header + QStringLiteral("Arguments"), HELP_COL_HOTKEY);
  Header =
      _PadTo(Header + QStringLiteral("Hotkey"), HELP_COL_DESCR) + QStringLiteral("Description");
  QStringList Result{Rule, QString(), Header, Rule};
  for (const auto& Entry : Lines)
    Result.append(Entry.second);
  return Result;
}

// Keeps the order, the duplicates and the spelling of the lines; those whose name the registry
// does not know are dropped.
QStringList ACTION_GetCommandNames(const QStringList& Lines) {
  QStringList Names;
  for (const QString& Line : Lines) {
    const QString Name = ACTION_ParseCommandName(Line);
    if (ACTION_FindByCommandName(Name) != -1) Names.append(Name);
  }
  return Names;
}

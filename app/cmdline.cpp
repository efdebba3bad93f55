// Command-line options.
#include "app/cmdline.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "core/strconv.h"
#include "core/yfile.h"

namespace {

// How an option's value is taken.
enum CMD_VALUE_KIND {
  CMD_VALUE_NONE,     // no value; a following word is skipped on its own turn
  CMD_VALUE_REQUIRED, // nothing changes without a value
  CMD_VALUE_OPTIONAL, // the option acts without a value too
};

// What an option's value is.
enum CMD_PATH_KIND {
  CMD_NOT_A_PATH,
  CMD_PATH,         // a path, made absolute from the working folder at start
  CMD_CLEANED_PATH, // a path, made absolute and passed through YFile::CleanPath
};

typedef void CMD_APPLY_FUNC(CMD_LINE_PARAS& Paras, const QString& Value, bool HasValue);

// One option of the table.
struct CMD_OPTION {
  const char* sName;   // compared ignoring case, after the leading dashes
  CMD_VALUE_KIND Kind; // how the value is taken
  CMD_PATH_KIND Path;  // whether the value is a path
  CMD_APPLY_FUNC* pfApply;
};

// sHostIF from the part before the first "=", sHostIFArg from the part after it.
void _ApplySelect(CMD_LINE_PARAS& Paras, const QString& Value, bool) {
  const QStringList Parts = Value.split(QLatin1Char('='));
  if (Parts[0].compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0) {
    Paras.sHostIF = QStringLiteral("USB");
  } else if (Parts[0].compare(QLatin1String("IP"), Qt::CaseInsensitive) == 0) {
    Paras.sHostIF = QStringLiteral("IP");
  }
  if (Parts.size() >= 2) Paras.sHostIFArg = StrConv::RemoveQuotes(Parts[1]).trimmed();
}

void _ApplyHostIF(CMD_LINE_PARAS& Paras, const char* sHostIF, const QString& Value, bool HasValue) {
  Paras.sHostIF = QLatin1String(sHostIF);
  if (HasValue) Paras.sHostIFArg = Value;
}

// A log path that would not fit the log's buffer is refused: cutting it would open a file
// nobody named.
void _ApplyLogPath(QString& Field, const char* sOption, const QString& Value) {
  if (Value.toUtf8().size() > APP_MAX_LOG_FILE_PATH) {
    std::fprintf(stderr, "Option %s refused: the path is longer than %d bytes.\n", sOption,
                 (int)APP_MAX_LOG_FILE_PATH);
    return;
  }
  Field = Value;
}

#define CMD_SET(Field) [](CMD_LINE_PARAS& P, const QString& V, bool) { P.Field = V; }

// Tried in this order; the first name that matches applies.
const CMD_OPTION _aOptions[] = {
    {"device", CMD_VALUE_REQUIRED, CMD_NOT_A_PATH, CMD_SET(sDevice)},
    {"select", CMD_VALUE_REQUIRED, CMD_NOT_A_PATH, _ApplySelect},
    {"usb", CMD_VALUE_OPTIONAL, CMD_NOT_A_PATH,
     [](CMD_LINE_PARAS& P, const QString& V, bool Has) { _ApplyHostIF(P, "USB", V, Has); }},
    {"ip", CMD_VALUE_OPTIONAL, CMD_NOT_A_PATH,
     [](CMD_LINE_PARAS& P, const QString& V, bool Has) { _ApplyHostIF(P, "IP", V, Has); }},
    {"if", CMD_VALUE_REQUIRED, CMD_NOT_A_PATH, CMD_SET(sTargetIF)},
    {"speed", CMD_VALUE_REQUIRED, CMD_NOT_A_PATH, CMD_SET(sSpeed)},
    {"datafile", CMD_VALUE_REQUIRED, CMD_CLEANED_PATH, CMD_SET(sProgramFile)},
    {"programfile", CMD_VALUE_REQUIRED, CMD_CLEANED_PATH, CMD_SET(sProgramFile)},
    {"project", CMD_VALUE_REQUIRED, CMD_CLEANED_PATH, CMD_SET(sProjectFile)},
    {"brennix", CMD_VALUE_NONE, CMD_NOT_A_PATH,
     [](CMD_LINE_PARAS& P, const QString&, bool) {
       P.sDevice = QStringLiteral("MK66FN2M0XXX18");
       P.sTargetIF = QStringLiteral("SWD");
       P.sSpeed = QString::number(2000);
     }},
    {"logfile", CMD_VALUE_REQUIRED, CMD_CLEANED_PATH,
     [](CMD_LINE_PARAS& P, const QString& V, bool) { _ApplyLogPath(P.sLogFile, "logfile", V); }},
    {"loginterval", CMD_VALUE_REQUIRED, CMD_NOT_A_PATH, CMD_SET(sLogInterval)},
    {"logtimestamps", CMD_VALUE_REQUIRED, CMD_CLEANED_PATH,
     [](CMD_LINE_PARAS& P, const QString& V, bool) {
       _ApplyLogPath(P.sTimestampLogFile, "logtimestamps", V);
     }},
    {"debug", CMD_VALUE_NONE, CMD_NOT_A_PATH,
     [](CMD_LINE_PARAS& P, const QString&, bool) { P.bDebug = true; }},
    {"yelkinscriptfile", CMD_VALUE_REQUIRED, CMD_PATH, CMD_SET(sYelkinScriptFile)},
    {"jtagconfig", CMD_VALUE_REQUIRED, CMD_NOT_A_PATH, CMD_SET(sJTAGConfig)},
};

#undef CMD_SET

const CMD_OPTION* _FindOption(const QString& Name) {
  for (const CMD_OPTION& Option : _aOptions) {
    if (Name.compare(QLatin1String(Option.sName), Qt::CaseInsensitive) == 0) return &Option;
  }
  return nullptr;
}

// A relative path names a file from the folder the program was started in, whatever folder a
// later reader resolves from ($(ProjectDir), the file finder's search paths).
QString _PathValue(CMD_PATH_KIND Kind, const QString& Value) {
  if (Kind == CMD_NOT_A_PATH || Value.isEmpty()) return Value;
  const QString Absolute = QDir::current().absoluteFilePath(Value);
  return Kind == CMD_CLEANED_PATH ? YFile::CleanPath(Absolute) : Absolute;
}

bool _IsOption(const QString& Arg) {
  return Arg.startsWith(QLatin1Char('-'));
}

// Whether the word at i is the value of the option before it.
bool _IsOptionValue(const QStringList& Args, int i) {
  if (i < 1 || !_IsOption(Args[i - 1])) return false;
  QString Name = Args[i - 1];
  while (Name.startsWith(QLatin1Char('-')))
    Name.remove(0, 1);
  const CMD_OPTION* pOption = _FindOption(Name);
  return pOption != nullptr && pOption->Kind != CMD_VALUE_NONE;
}

// A project file given as a word of its own ("tavio board.ydebug"): the one word after the
// program path that is neither an option nor an option's value, when it names a project file.
QString _ProjectWord(const QStringList& Args) {
  QString Word;
  for (int i = 1; i < Args.size(); ++i) {
    if (_IsOption(Args[i]) || _IsOptionValue(Args, i)) continue;
    if (!Word.isEmpty()) return QString(); // stray words: none of them is taken
    Word = StrConv::RemoveQuotes(Args[i]).trimmed();
  }
  if (Word.isEmpty() || !YFile::IsProjectFile(Word)) return QString();
  return _PathValue(CMD_CLEANED_PATH, Word);
}

} // namespace

CMD_LINE_PARAS APP_ParseCmdLineArgs(const QStringList& Args) {
  CMD_LINE_PARAS Paras;
  for (int i = 0; i < Args.size(); ++i) {
    if (!_IsOption(Args[i])) continue; // program path, values and stray words
    QString Name = Args[i];
    while (Name.startsWith(QLatin1Char('-')))
      Name.remove(0, 1);
    const CMD_OPTION* pOption = _FindOption(Name);
    if (pOption == nullptr) continue;
    const bool HasValue = i + 1 < Args.size() && !_IsOption(Args[i + 1]);
    if (pOption->Kind == CMD_VALUE_REQUIRED && !HasValue) continue;
    QString Value;
    if (HasValue && pOption->Kind != CMD_VALUE_NONE) {
      Value = StrConv::RemoveQuotes(Args[i + 1]).trimmed();
      Value = _PathValue(pOption->Path, Value);
    }
    pOption->pfApply(Paras, Value, HasValue && pOption->Kind != CMD_VALUE_NONE);
  }
  if (Paras.sProjectFile.isEmpty()) Paras.sProjectFile = _ProjectWord(Args);
  return Paras;
}

CMD_LINE_PARAS APP_ParseCmdLine() {
  return APP_ParseCmdLineArgs(QCoreApplication::arguments());
}

QStringList APP_GetCmdLineArgs() {
  QStringList Args = QCoreApplication::arguments();
  if (!Args.isEmpty()) Args.removeFirst();
  return Args;
}

// The application log: one line per message to the console window, standard output and a
// buffered log file, with a severity and source prefix on the lines of the last two.
#include "core/log.h"

#include <QFile>
#include <QSet>
#include <QVariant>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include "core/hostif.h"
#include "core/print.h"
#include "core/strconv.h"
#include "core/util.h"
#include "core/yfile.h"

namespace {

enum {
  MAX_TEXT_LEN = 2048,     // characters kept of a message
  PREFIX_SIZE = 128,       // buffer of the line prefix
  MAX_PREFIXED_LEN = 2048, // a prefixed line stays within this many characters
  DEFAULT_THRESHOLD = 512, // flush threshold when loginterval gives none
};

// One message on its way to the sinks.
struct LOG_LINE {
  char acText[MAX_TEXT_LEN + PREFIX_SIZE + 2]; // the line; prefix and line feed added in place
  I32 Len;                                     // characters in acText
  bool Decorated; // prefix and line feed added (stdout or file took it)
};

// A flag of MSG_FLAGS and what it selects; tables are searched in order, first match wins.
struct FLAG_TAG {
  U32 Flag;         // MSG_FLAGS bit
  const char* sTag; // its tag in the line prefix
};
struct FLAG_CLASS {
  U32 Flag;  // MSG_FLAGS bit
  I32 Class; // its console message class
};

const FLAG_TAG _aSeverityTag[] = {{MSG_WARNING, "[W]"}, {MSG_ERROR, "[E]"}};
const FLAG_TAG _aSourceTag[] = {
    {MSG_SRC_ELF, "ELF"},   {MSG_SRC_GUI, "GUI"},    {MSG_SRC_BACKEND, "BCK"},
    {MSG_SRC_PROBE, "YEL"}, {MSG_SRC_SCRIPT, "SCR"},
};
const FLAG_CLASS _aConsoleClass[] = {
    {MSG_SRC_SCRIPT, CONSOLE_CLASS_SCRIPT},
    {MSG_ERROR, CONSOLE_CLASS_ERROR},
    {MSG_WARNING, CONSOLE_CLASS_WARNING},
    {MSG_SRC_PROBE, CONSOLE_CLASS_PROBE},
};

// Guarded by _Mutex: the log file, the file buffer and the threshold (and writes to the file).
std::mutex _Mutex;
QFile* _pFile = nullptr; // the application log file, or null
QByteArray _FileBuffer;
I64 _Threshold = -1; // -1 until first needed

// Set while this thread routes a message: a message raised by the routing itself is dropped
// instead of deadlocking on _Mutex.
thread_local bool _InOutput = false;

// GUI thread only.
bool _InErrorHook = false;                // the OnError hook runs: errors it logs do not rerun it
const void* _pHashedParserFile = nullptr; // parser file that _ParserHashes belong to
QSet<U32> _ParserHashes;                  // hashes of the parser texts logged for that file

const char* _FindTag(const FLAG_TAG* paTag, size_t NumTags, U32 Flags, const char* sDefault) {
  for (size_t i = 0; i < NumTags; i++) {
    if (Flags & paTag[i].Flag) return paTag[i].sTag;
  }
  return sDefault;
}

I32 _GetConsoleClass(U32 Flags) {
  for (const FLAG_CLASS& Entry : _aConsoleClass) {
    if (Flags & Entry.Flag) return Entry.Class;
  }
  return CONSOLE_CLASS_STANDARD;
}

bool _IsFor(U32 Flags, U32 Sink) {
  return (Flags & (Sink | MSG_TO_ALL)) != 0;
}

bool _IsDecimal(const QString& Text) {
  if (Text.isEmpty()) return false;
  for (QChar c : Text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

// The loginterval option as a byte count; 512 when it is empty or not a decimal number.
I64 _ReadThreshold() {
  const QString& Text = APP_GetCmdLine().sLogInterval;
  bool Ok = false;
  qulonglong Value = _IsDecimal(Text) ? Text.toULongLong(&Ok, 10) : 0;
  return (Ok && Value <= 0x7FFFFFFF) ? (I64)Value : (I64)DEFAULT_THRESHOLD;
}

// "[W]  ELF  0012:345  ": severity, source and the time since the first time query.
I32 _BuildLogPrefix(U32 Flags, char* pBuf) {
  const char* sSeverity = _FindTag(_aSeverityTag, std::size(_aSeverityTag), Flags, "[i]");
  const char* sSource = _FindTag(_aSourceTag, std::size(_aSourceTag), Flags, "UNK");
  unsigned long long t = OSUTIL_GetTime();
  PRINT_Format(pBuf, PREFIX_SIZE, "%s  %s  %.04llu:%.03llu  ", sSeverity, sSource, t / 1000,
               t % 1000);
  return (I32)strlen(pBuf);
}

// Steps 3 and 4: copy, cut, strip trailing line ends and blanks, upper-case the first letter.
void _InitLine(LOG_LINE* pLine, const char* sMsg) {
  I32 Len = 0;
  while (Len < MAX_TEXT_LEN && sMsg[Len] != '\0') {
    pLine->acText[Len] = sMsg[Len];
    Len++;
  }
  while (Len > 0 && strchr("\r\n ", pLine->acText[Len - 1]) != nullptr)
    Len--;
  pLine->acText[Len] = '\0';
  char& c = pLine->acText[0];
  if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  pLine->Len = Len;
  pLine->Decorated = false;
}

// The line as standard output and the file take it: the prefix in front (when the line is not
// empty and both fit) and a line feed after a non-empty line. Done once for both sinks.
void _Decorate(LOG_LINE* pLine, U32 Flags) {
  if (pLine->Decorated || pLine->Len == 0) return;
  pLine->Decorated = true;
  char acPrefix[PREFIX_SIZE];
  I32 PrefixLen = _BuildLogPrefix(Flags, acPrefix);
  if (pLine->Len + PrefixLen <= MAX_PREFIXED_LEN) {
    memmove(pLine->acText + PrefixLen, pLine->acText, (size_t)pLine->Len);
    memcpy(pLine->acText, acPrefix, (size_t)PrefixLen);
    pLine->Len += PrefixLen;
  }
  pLine->acText[pLine->Len++] = '\n';
  pLine->acText[pLine->Len] = '\0';
}

void _ToConsole(const LOG_LINE& Line, U32 Flags) {
  if (!_IsFor(Flags, MSG_TO_CONSOLE) || !CONSOLE_IsPresent()) return;
  CONSOLE_AddText(QString::fromUtf8(Line.acText, Line.Len), _GetConsoleClass(Flags));
}

void _ToStdout(LOG_LINE* pLine, U32 Flags) {
  if (!_IsFor(Flags, MSG_TO_STDOUT) || !APP_GetCmdLine().bDebug) return;
  _Decorate(pLine, Flags);
  if (pLine->Len == 0) {
    fputc('\n', stdout);
  } else {
    fwrite(pLine->acText, 1, (size_t)pLine->Len, stdout);
  }
  fflush(stdout);
}

// Writes the file buffer to the log file when one is open; the buffer is emptied in any case.
// Nothing to write touches nothing, so the size rule applies only before a write.
void _FlushFileBuffer() {
  QFile* pFile = _pFile;
  if (pFile != nullptr && pFile->isOpen() && !_FileBuffer.isEmpty()) {
    pFile->flush();
    YFile::CutOversizedLogFile(pFile); // the file module hands over only a file that is ours
    if (!(pFile->openMode() & QIODevice::Append)) pFile->seek(pFile->size());
    pFile->write(_FileBuffer);
    pFile->flush();
  }
  _FileBuffer.clear();
}

void _ToFile(LOG_LINE* pLine, U32 Flags) {
  if (!_IsFor(Flags, MSG_TO_LOGFILE) || APP_GetLogFilePath() == nullptr) return;
  _Decorate(pLine, Flags);
  _FileBuffer.append(pLine->acText, pLine->Len);
  if (_Threshold < 0) _Threshold = _ReadThreshold();
  if (_FileBuffer.size() >= _Threshold) _FlushFileBuffer();
}

// Errors logged on the GUI thread run the project's OnError hook, but not from inside it.
void _RunErrorHook(const LOG_LINE& Line, U32 Flags) {
  if (!(Flags & MSG_ERROR) || !APP_IsGuiThread() || _InErrorHook) return;
  if (!PROJSCRIPT_IsHookDefined(PROJSCRIPT_HOOK_ON_ERROR)) return;
  _InErrorHook = true;
  QVariant Result;
  PROJECT_RunOnErrorHook(QVariantList{QString::fromUtf8(Line.acText, Line.Len)}, &Result);
  _InErrorHook = false;
}

// Runs a step under the log mutex, marking this thread as routing.
class LOG_LOCK {
public:
  LOG_LOCK() : _Lock(_Mutex) { _InOutput = true; }
  ~LOG_LOCK() { _InOutput = false; }

private:
  std::lock_guard<std::mutex> _Lock;
};

// On the GUI thread: true when the text was not logged yet for the parser's current file.
bool _IsNewParserText(const char* sText) {
  const void* pFile = LOG_GetParserFile();
  if (pFile != _pHashedParserFile) {
    _pHashedParserFile = pFile;
    _ParserHashes.clear();
  }
  U32 Hash = (U32)UTIL_HashStr(sText);
  if (_ParserHashes.contains(Hash)) return false;
  _ParserHashes.insert(Hash);
  return true;
}

U32 _GetQtFlags(QtMsgType Type) {
  switch (Type) {
  case QtDebugMsg:
  case QtInfoMsg:
    return MSG_INFO | MSG_TO_STDOUT | MSG_TO_LOGFILE;
  case QtWarningMsg:
    return MSG_WARNING | MSG_TO_STDOUT | MSG_TO_LOGFILE;
  case QtCriticalMsg:
  case QtFatalMsg:
    return MSG_ERROR | MSG_TO_STDOUT | MSG_TO_LOGFILE | MSG_TO_CONSOLE;
  }
  return MSG_INFO | MSG_TO_STDOUT | MSG_TO_LOGFILE;
}

} // namespace

I32 LOG_Output(const char* sMsg, U32 Flags) {
  if (sMsg == nullptr || sMsg[0] == '\0' || _InOutput) return -1;
  LOG_LINE Line;
  {
    LOG_LOCK Lock;
    _InitLine(&Line, sMsg);
    _ToConsole(Line, Flags);
    _ToStdout(&Line, Flags);
    _ToFile(&Line, Flags);
  }
  _RunErrorHook(Line, Flags);
  return 0;
}

I32 LOG_FileOnly(const QString& Text) {
  if (APP_GetLogFilePath() == nullptr) return -1;
  return LOG_Output(StrConv::ToUtf8(Text), MSG_INFO | MSG_TO_LOGFILE | MSG_SRC_GUI);
}

I32 LOG_Info(const QString& Text) {
  return LOG_Output(StrConv::ToUtf8(Text), MSG_INFO | MSG_TO_ALL | MSG_SRC_GUI);
}

I32 LOG_Warning(const QString& Text) {
  return LOG_Output(StrConv::ToUtf8(Text), MSG_WARNING | MSG_TO_ALL | MSG_SRC_GUI);
}

I32 LOG_Error(const QString& Text) {
  return LOG_Output(StrConv::ToUtf8(Text), MSG_ERROR | MSG_TO_ALL | MSG_SRC_GUI);
}

// The file object stays in its slot, closed: later lines are dropped at the threshold.
void LOG_Close() {
  LOG_LOCK Lock;
  if (APP_GetLogFilePath() == nullptr) return;
  _FlushFileBuffer();
  if (_pFile != nullptr) _pFile->close();
}

void LOG_SetFile(QFile* pFile) {
  LOG_LOCK Lock;
  _pFile = pFile;
}

bool _LogHasSink(U32 Flags) {
  if (_IsFor(Flags, MSG_TO_LOGFILE) && APP_GetLogFilePath() != nullptr) return true;
  if (_IsFor(Flags, MSG_TO_STDOUT) && APP_GetCmdLine().bDebug) return true;
  return _IsFor(Flags, MSG_TO_CONSOLE);
}

I32 _LogCMessage(const char* sMsg, U32 Flags) {
  return _LogHasSink(Flags) ? LOG_Output(sMsg, Flags) : -1;
}

void _LogQtMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  (void)Context;
  U32 Flags = _GetQtFlags(Type);
  if (_LogHasSink(Flags)) LOG_Output(StrConv::ToUtf8(Text), Flags | MSG_FROM_QT);
}

void _LogParserMsg(const ELF_MSG* pMsg) {
  if (pMsg == nullptr) return;
  MSG_ENTRY Entry;
  bool Translated = MSG_FromParserMsg(pMsg, &Entry) == 0;
  U32 Flags = Translated ? Entry.Flags : pMsg->Flags;
  const char* sText = Translated ? Entry.acText : pMsg->sText;
  if (sText == nullptr || !_LogHasSink(Flags)) return;
  if (APP_IsGuiThread() && !_IsNewParserText(sText)) return;
  LOG_Output(sText, Flags | MSG_SRC_ELF);
}

void LOG_Reset() {
  LOG_LOCK Lock;
  _FileBuffer.clear();
  _Threshold = -1;
  _InErrorHook = false;
  _pHashedParserFile = nullptr;
  _ParserHashes.clear();
}

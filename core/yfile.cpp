// YFile reading and writing: virtual files, texts with code pages and line ends, the
// creation of missing output directories, and the four log files.
#include "core/yfile.h"
#include "core/yfile_priv.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <mutex>

#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"

namespace {

const char VIRTUAL_FILE_OBJECT_NAME[] = "VirtualFile";
const I32 DIR_MSG_BUF_SIZE = 2048;    // room for long directory paths
const I32 LOG_FIRST_LINE_BYTES = 256; // enough for a log line prefix

// The prefix of every line that the application log writes to its file.
const char LOG_LINE_PREFIX_PATTERN[] =
    "^\\[(i|W|E)\\]  (ELF|GUI|BCK|YEL|SCR|UNK)  \\d{4,}:\\d{3}  ";

// Names of the log files by kind, for messages.
const char* const _asLogFileName[YFile::NUM_LOG_FILES] = {"application log", "console log",
                                                          "terminal log", "trace time-stamp log"};

// Name to bytes of every virtual file opened so far; entries live until the process ends.
QMap<QString, QByteArray>& _VirtualFiles() {
  static QMap<QString, QByteArray> Map;
  return Map;
}

// Number of the next generated virtual file name; only grows, so no two files share a name.
U32 _NextVirtualNo = 0;

// The log file slots, and the absolute paths that this process opened as logs.
QFile* _apLogFile[YFile::NUM_LOG_FILES] = {};

// Guards the paths: a thread whose line cuts the application log asks for them while the GUI
// thread opens another log.
std::mutex _OwnLogPathsLock;

QSet<QString>& _OwnLogPaths() {
  static QSet<QString> Paths;
  return Paths;
}

bool _IsOwnLogPath(const QString& Key) {
  std::lock_guard<std::mutex> Lock(_OwnLogPathsLock);
  return _OwnLogPaths().contains(Key);
}

void _AddOwnLogPath(const QString& Key) {
  std::lock_guard<std::mutex> Lock(_OwnLogPathsLock);
  _OwnLogPaths().insert(Key);
}

bool _IsVirtual(const QFile& File) {
  return File.objectName() == QLatin1String(VIRTUAL_FILE_OBJECT_NAME);
}

// Flushes and closes a real file; a virtual file stays as it is. False when the flush failed.
bool _Close(QFile& File) {
  if (_IsVirtual(File) || !File.isOpen()) {
    return true;
  }
  const bool Flushed = File.flush();
  File.close();
  return Flushed;
}

// The missing directories from the outermost to Path itself.
QStringList _FindMissingDirs(const QString& Path) {
  QStringList Missing;
  for (QString Dir = Path; !QFileInfo::exists(Dir);) {
    Missing.prepend(Dir);
    const QString Parent = QFileInfo(Dir).path();
    if (Parent == Dir) {
      break;
    }
    Dir = Parent;
  }
  return Missing;
}

// Creates the missing chain and names in the log what was created; a failure shows when the
// file is opened.
void _CreateDirPath(const QString& Path) {
  const QStringList Missing = _FindMissingDirs(Path);
  QDir().mkpath(Path);
  QStringList Created;
  for (const QString& Dir : Missing) {
    if (QFileInfo(Dir).isDir()) {
      Created.append(QDir::toNativeSeparators(Dir));
    }
  }
  if (!Created.isEmpty()) {
    LOG_Info(QStringLiteral("Created missing directories: ") + Created.join(QLatin1String(", ")));
  }
}

// Makes sure the directory of a file to be written exists, as the user preference allows.
bool _PrepareOutputDir(const QFile& File) {
  const QDir Dir = QFileInfo(File).absoluteDir();
  if (Dir.exists()) {
    return true;
  }
  if (SYSVAR_GetInt(PREF_AUTO_CREATE_DIR_PATHS) == 0) {
    char acMsg[DIR_MSG_BUF_SIZE];
    MSG_Format(MSG_DIR_NOT_FOUND, acMsg, sizeof(acMsg), StrConv::ToUtf8(Dir.path()));
    LOG_Error(QString::fromUtf8(acMsg));
    return false;
  }
  _CreateDirPath(Dir.absolutePath());
  return true;
}

QString _LogPathKey(const QString& Path) {
  return YFile::CleanPath(QFileInfo(Path).absoluteFilePath());
}

bool _StartsWithLogLine(const QString& Path) {
  const QByteArray Head = YFile::ReadData(Path, LOG_FIRST_LINE_BYTES);
  static const QRegularExpression Prefix{QLatin1String(LOG_LINE_PREFIX_PATTERN)};
  return Prefix.match(QString::fromLatin1(Head)).hasMatch();
}

void _ReportForeignLog(I32 Kind, const QString& Path) {
  const QString Why = Kind == YFile::LOG_FILE_APP
                          ? QStringLiteral("it is not empty and does not start with a log line")
                          : QStringLiteral("it is not empty and was not created as a log file");
  LOG_Error(QStringLiteral("Not using \"%1\" as %2 file: %3 of this program, so it is left "
                           "untouched. Choose a new file or delete this one.")
                .arg(QDir::toNativeSeparators(Path), QLatin1String(_asLogFileName[Kind]), Why));
}

void _ClearLogSlot(I32 Kind) {
  QFile* pFile = _apLogFile[Kind];
  if (Kind == YFile::LOG_FILE_APP) LOG_SetFile(nullptr); // the log lets go first
  if (pFile != nullptr) {
    _Close(*pFile);
    delete pFile;
    _apLogFile[Kind] = nullptr;
  }
}

} // namespace

namespace YFile {

const QByteArray* FindVirtualFile(const QString& Name) {
  const QMap<QString, QByteArray>& Map = _VirtualFiles();
  const auto It = Map.constFind(Name);
  return It != Map.constEnd() ? &It.value() : nullptr;
}

void SetFileName(const QString& Path, QFile& File) {
  if (!Path.isEmpty()) {
    File.setFileName(Path);
    return;
  }
  File.setFileName(QStringLiteral("File%1.txt").arg(_NextVirtualNo++));
  File.setObjectName(QLatin1String(VIRTUAL_FILE_OBJECT_NAME));
}

bool Open(QIODevice::OpenMode Flags, QFile& File) {
  if (_IsVirtual(File)) {
    _VirtualFiles().insert(File.fileName(), QByteArray()); // always starts empty
    return true;
  }
  const bool Writes = (Flags & (QIODevice::WriteOnly | QIODevice::Append)) != 0;
  if (Writes && !_PrepareOutputDir(File)) {
    return false;
  }
  return File.open(Flags);
}

bool PrepareOutputDir(const QString& Path) {
  return _PrepareOutputDir(QFile(Path));
}

I64 WriteData(const char* pData, U32 Length, QFile& File) {
  if (pData == nullptr && Length > 0) {
    return -1;
  }
  if (!_IsVirtual(File)) {
    return File.write(pData, Length);
  }
  const auto It = _VirtualFiles().find(File.fileName());
  if (It == _VirtualFiles().end()) {
    LOG_FileOnly(QStringLiteral("YFile::WriteData: file not open"));
    return 0;
  }
  It.value().append(pData, Length);
  return Length;
}

QByteArray ReadData(const QString& Path, U32 MaxBytes) {
  if (const QByteArray* pData = FindVirtualFile(Path)) {
    return *pData;
  }
  if (!FileExists(Path)) {
    return QByteArray();
  }
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) {
    return QByteArray();
  }
  const qint64 Size = File.size();
  const qint64 Count = (MaxBytes == 0 || MaxBytes >= Size) ? Size : MaxBytes;
  return File.read(Count);
}

QString ReadText(const QString& Path) {
  if (const QByteArray* pData = FindVirtualFile(Path)) {
    return QString::fromLatin1(pData->constData(), qstrnlen(pData->constData(), pData->size()));
  }
  const QByteArray Bytes = ReadData(Path, 0);
  return StrConv::ConvertLineEndings(StrConv::DecodeText(Bytes), StrConv::LINE_ENDING_LF);
}

// A real file goes through CSafeFile; a virtual one is filled in place.
I32 WriteText(const QString& Path, const QString& Text, const char* sCodecName, bool Crlf) {
  const QString Out = Crlf ? StrConv::ConvertLineEndings(Text, StrConv::LINE_ENDING_CRLF) : Text;
  const QByteArray Bytes = StrConv::EncodeText(Out, sCodecName);
  if (!Path.isEmpty() && FindVirtualFile(Path) == nullptr) {
    return PrepareOutputDir(Path) && WriteFileSafely(Path, Bytes) ? 0 : -1;
  }
  QFile File;
  SetFileName(Path, File);
  if (!Open(QIODevice::WriteOnly, File)) {
    return -1;
  }
  const I64 Written = WriteData(Bytes.constData(), Bytes.size(), File);
  const bool Flushed = _Close(File);
  return (Written == Bytes.size() && Flushed) ? 0 : -1; // a short write loses text: report it
}

// Replaces an existing file's text: a missing folder is not made.
I32 ReplaceText(const QString& Path, const QString& Text, const char* sCodecName, bool Crlf) {
  if (Path.isEmpty() || FindVirtualFile(Path) != nullptr)
    return WriteText(Path, Text, sCodecName, Crlf);
  const QString Out = Crlf ? StrConv::ConvertLineEndings(Text, StrConv::LINE_ENDING_CRLF) : Text;
  return WriteFileSafely(Path, StrConv::EncodeText(Out, sCodecName)) ? 0 : -1;
}

bool IsOwnLogFile(const QString& Path, I32 Kind) {
  const QFileInfo Info(Path);
  if (!Info.exists()) {
    return true;
  }
  if (!Info.isFile()) {
    return false;
  }
  if (Info.size() == 0 || _IsOwnLogPath(_LogPathKey(Path))) {
    return true;
  }
  return Kind == LOG_FILE_APP && _StartsWithLogLine(Path);
}

// Text logs are appended to, and only a file that is recognisably one of our logs is taken, so
// a mistyped path cannot destroy another file. The time-stamp log holds the records of one run:
// it is emptied once on open, and only when it is still ours after the open.
bool OpenLogFile(I32 Kind, const char* sPath) {
  if (sPath == nullptr || sPath[0] == '\0' || Kind < 0 || Kind >= NUM_LOG_FILES) {
    return false;
  }
  const QString Path = QFile::decodeName(sPath);
  if (!IsOwnLogFile(Path, Kind)) {
    _ReportForeignLog(Kind, Path);
    return false;
  }
  _ClearLogSlot(Kind);
  QFile* pFile = new QFile(Path);
  _apLogFile[Kind] = pFile; // kept also when the open fails; writers test isOpen
  if (Kind == LOG_FILE_APP) LOG_SetFile(pFile);
  if (!Open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Text, *pFile)) return false;
  if (Kind == LOG_FILE_TIMESTAMPS && pFile->size() != 0) {
    if (!IsOwnLogFile(Path, Kind)) { // written by someone else since the check
      _ClearLogSlot(Kind);
      _ReportForeignLog(Kind, Path);
      return false;
    }
    pFile->resize(0);
  }
  _AddOwnLogPath(_LogPathKey(Path));
  return true;
}

QFile* GetLogFile(I32 Kind) {
  return (Kind >= 0 && Kind < NUM_LOG_FILES) ? _apLogFile[Kind] : nullptr;
}

void CloseLogFile(I32 Kind) {
  if (Kind >= 0 && Kind < NUM_LOG_FILES) _ClearLogSlot(Kind);
}

void CutOversizedLogFile(QFile* pFile) {
  if (pFile == nullptr || pFile->size() <= LOG_FILE_MAX_SIZE) return;
  const QFileInfo Info(pFile->fileName());
  if (Info.exists() && !Info.isFile()) return;
  pFile->resize(LOG_FILE_CUT_SIZE);
}

} // namespace YFile

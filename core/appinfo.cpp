// Application title, version and folders.
#include "core/appinfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/appinfo_priv.h"

#include "core/yfile.h"

namespace {

enum { APP_VERSION_MAJOR = 3, APP_VERSION_MINOR = 30, APP_VERSION_REVISION = 2 };

const char _sProduct[] = "Tavio";
const char _sMaker[] = "Korvan";
const char _sSlogan[] = " - The Yelkin Debugger";

// Written before other threads run.
QString _sInstallDir;
QString _sStartDir;
APP_PROJECT_DIR_FUNC* _pfProjectDir = nullptr;
APP_PROGRAM_FILE_FUNC* _pfProgramFile = nullptr;

// Parent, the name and "/"; empty while the parent is (no installation folder set).
QString _SubDir(const QString& Parent, const char* sName) {
  if (Parent.isEmpty()) return QString();
  const QLatin1Char Sep('/');
  return (Parent.endsWith(Sep) ? Parent : Parent + Sep) + QLatin1String(sName) + Sep;
}

// The executable's birth time, else its last change (file systems without birth times).
QDateTime _ExeTime() {
  const QFileInfo Info(QCoreApplication::applicationFilePath());
  const QDateTime Born = Info.birthTime();
  return Born.isValid() ? Born : Info.lastModified();
}

} // namespace

QString APP_DataDirOf(const QString& Location, const QString& GenericLocation) {
  const QString Tail = QLatin1String(_sMaker) + QLatin1Char('/') + QLatin1String(_sProduct);
  const QString Dir = QDir(Location).absolutePath();
  if (Dir.contains(Tail, Qt::CaseInsensitive)) return Dir;
  // Qt 6 names an unnamed application's folder after the executable: put the maker and
  // product folders under the generic location instead, so the answer never depends on it.
  QString Base = QDir(GenericLocation).absolutePath();
  if (!Base.endsWith(QLatin1Char('/'))) Base += QLatin1Char('/');
  return Base + Tail;
}

QString APP_ExplorerFolderOf(const QString& Path) {
  const QFileInfo Info(Path);
  return Info.isDir() ? Info.absoluteFilePath() : Info.absolutePath();
}

QString APP_GetTitle(U32 Flags) {
  QString s = QLatin1String(_sProduct);
  if (Flags & APP_TITLE_SLOGAN) s += QLatin1String(_sSlogan);
  if (Flags & APP_TITLE_MAKER) s = QLatin1String(_sMaker) + QLatin1Char(' ') + s;
  if (Flags & APP_TITLE_VERSION) s += QLatin1Char(' ') + APP_GetVersionText();
  return s;
}

QString APP_GetVersionText() {
  return QStringLiteral("V%1.%2%3")
      .arg(APP_VERSION_MAJOR)
      .arg(APP_VERSION_MINOR, 2, 10, QLatin1Char('0'))
      .arg(APP_GetRevisionLetter(APP_VERSION_REVISION));
}

QString APP_GetRevisionLetter(int n) {
  if (n <= 0) return QString();
  if (n <= 26) return QString(QLatin1Char(char('a' + n - 1)));
  const int Rest = n - 26; // two digits; the tens digit may pass '9' as the character set does
  QString s = QStringLiteral("z");
  s += QChar(u'0' + (Rest / 10));
  s += QChar(u'0' + (Rest % 10));
  return s;
}

QString APP_GetBuildDate() {
  return _ExeTime().toString(Qt::ISODate).left(10);
}

QString APP_GetBuildYear() {
  return QString::number(_ExeTime().date().year());
}

QString APP_GetBuildTime() {
  return _ExeTime().time().toString(Qt::ISODate);
}

QString APP_GetExeDir() {
  static const QString s_Dir = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
  return s_Dir;
}

QString APP_GetDataDir() {
  return APP_DataDirOf(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                       QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

void APP_SetInstallDir(const QString& sDir) {
  _sInstallDir = sDir;
}

QString APP_GetInstallDir() {
  return _sInstallDir;
}

QString APP_GetConfigDir() {
  return _SubDir(_sInstallDir, "Config");
}

QString APP_GetLibDir() {
  return _SubDir(_sInstallDir, "Lib");
}

QString APP_GetDocDir() {
  return _SubDir(_sInstallDir, "Doc");
}

QString APP_GetPluginsDir() {
  return _SubDir(_sInstallDir, "Plugins");
}

// The configuration folder ends in "/": one separator between it and the name.
QString APP_GetPeripheralsDir() {
  return _SubDir(APP_GetConfigDir(), "Peripherals");
}

QString APP_GetCPUDir() {
  return _SubDir(APP_GetConfigDir(), "CPU");
}

void APP_SetStartDir(const QString& sDir) {
  _sStartDir = sDir;
}

QString APP_GetStartDir() {
  return _sStartDir;
}

QString APP_GetCurrentDir() {
  return QDir::currentPath();
}

void APP_SetProjectDirFunc(APP_PROJECT_DIR_FUNC* pfProjectDir) {
  _pfProjectDir = pfProjectDir;
}

QString APP_GetProjectDir() {
  return _pfProjectDir ? _pfProjectDir() : QString();
}

void APP_SetProgramFileFunc(APP_PROGRAM_FILE_FUNC* pfProgramFile) {
  _pfProgramFile = pfProgramFile;
}

QString APP_GetProgramFilePath() {
  return _pfProgramFile ? _pfProgramFile() : QString();
}

// First rule that applies: an existing file's own folder; the folder that holds files of its
// kind (register descriptions, documents, shared libraries); the project folder; home.
QString APP_GetDefaultDir(const QString& Path) {
  if (!Path.isEmpty() && YFile::FileExists(Path)) return QFileInfo(Path).canonicalPath();
  if (YFile::IsSvdFile(Path)) return APP_GetPeripheralsDir();
  if (YFile::IsDocFile(Path)) return APP_GetDocDir();
  if (YFile::IsLibraryFile(Path)) return APP_GetPluginsDir();
  const QString ProjectDir = APP_GetProjectDir();
  if (!ProjectDir.isEmpty()) return ProjectDir;
  return QDir::homePath();
}

QString GetDefaultOutputDir() {
  return APP_GetDefaultDir(QString());
}

// A reference starts at "$(" (else at "%") and ends with the first "%" or ")" behind the
// marker, either ending either kind; without one it runs to the end of the text.
QString APP_FindEnvVarRef(const QString& Text, int& Pos) {
  int Start = Text.indexOf(QLatin1String("$("), Pos);
  int MarkerLen = 2;
  if (Start < 0) {
    Start = Text.indexOf(QLatin1Char('%'), Pos);
    MarkerLen = 1;
  }
  if (Start < 0) return QString();
  int End = Text.size();
  for (int i = Start + MarkerLen; i < Text.size(); ++i) {
    if (Text[i] == QLatin1Char('%') || Text[i] == QLatin1Char(')')) {
      End = i + 1;
      break;
    }
  }
  Pos = End;
  return Text.mid(Start, End - Start);
}

QString APP_GetEnvVarValue(const QString& Ref) {
  QString Name = Ref.trimmed();
  if (Name.startsWith(QLatin1String("$("))) {
    Name.remove(0, 2);
  } else if (Name.startsWith(QLatin1Char('%')) || Name.startsWith(QLatin1Char('$'))) {
    Name.remove(0, 1);
  }
  if (Name.endsWith(QLatin1Char(')')) || Name.endsWith(QLatin1Char('%'))) Name.chop(1);
  if (Name.isEmpty()) return QString();
  return qEnvironmentVariable(Name.toUtf8().constData());
}

namespace {

APP_OPEN_FOLDER_FUNC* _pfOpenFolder = nullptr; // installed by the GUI

} // namespace

void APP_SetOpenFolderFunc(APP_OPEN_FOLDER_FUNC* pfOpenFolder) {
  _pfOpenFolder = pfOpenFolder;
}

void APP_ShowInExplorer(const QString& Path) {
  if (_pfOpenFolder != nullptr) _pfOpenFolder(APP_ExplorerFolderOf(Path));
}

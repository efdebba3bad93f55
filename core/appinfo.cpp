// Application title, version and folders.
#include "core/appinfo.h"

#include <QDir>
#include <QFileInfo>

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

// Parent, the name and "/"; empty while the parent is (no installation folder set).
QString _SubDir(const QString& Parent, const char* sName) {
  if (Parent.isEmpty()) return QString();
  const QLatin1Char Sep('/');
  return (Parent.endsWith(Sep) ? Parent : Parent + Sep) + QLatin1String(sName) + Sep;
}

} // namespace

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

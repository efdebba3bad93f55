// YFile saving: the one writer of the user's files, through a temporary file beside the target
// that replaces it only when every write, the flush to disk and the close succeeded.
#include "core/yfile.h"
#include "core/yfile_priv.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/log.h"

namespace {

const char TEMP_SUFFIX[] = ".tmp";
// Left by a save that was killed: ours, and the snapshot writer's of earlier versions.
const char* const _asStaleSuffixes[] = {".tmp", ".part"};

qint64 _FaultBytes = -1; // a test's simulated failure: bytes written before it
int _FaultErrno = ENOSPC;

thread_local QString _LastError; // of this thread's last failed WriteFileSafely

QString _Reason(int Errno) {
  return QString::fromLocal8Bit(std::strerror(Errno));
}

// A link is followed to the file it names, so that the link stays a link.
QString _ResolveTarget(const QString& Path) {
  const QFileInfo Info(Path);
  if (!Info.isSymLink()) return Path;
  const QString Target = Info.symLinkTarget();
  return Target.isEmpty() ? Path : Target;
}

// Makes the rename itself durable; a folder that cannot be synced is not an error.
void _SyncDir(const QString& Target) {
  const int Fd = ::open(QFile::encodeName(QFileInfo(Target).absolutePath()).constData(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return;
  ::fsync(Fd);
  ::close(Fd);
}

} // namespace

namespace YFile {

void SetReplaceFault(qint64 Bytes, int Errno) {
  _FaultBytes = Bytes;
  _FaultErrno = Errno;
}

CSafeFile::CSafeFile(const QString& Path) : _Path(Path), _Target(_ResolveTarget(Path)) {
  const QFileInfo Info(_Target);
  _Direct = Info.exists() && !Info.isFile(); // a device or a pipe cannot be replaced
}

CSafeFile::~CSafeFile() {
  if (!_Committed) Discard();
}

bool CSafeFile::Open(QIODevice::OpenMode Mode) {
  _Error.clear();
  _Written = 0;
  _Committed = false;
  if (_Path.isEmpty()) {
    _Fail(QStringLiteral("no file name"));
    return false;
  }
  if (!_Direct) RemoveStaleTemps(_Target);
  setFileName(_Direct ? _Target : _Target + QLatin1String(TEMP_SUFFIX));
  if (!open(Mode | QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    _Fail(errorString());
    return false;
  }
  return true;
}

// Unbuffered, so every byte passes here; written with the system call itself, so that the
// reason of a failure is the system's own.
qint64 CSafeFile::writeData(const char* pData, qint64 Length) {
  if (Failed()) return -1;
  qint64 Allowed = Length;
  if (_FaultBytes >= 0 && !_Direct && _Written + Length > _FaultBytes)
    Allowed = std::max<qint64>(0, _FaultBytes - _Written);
  for (qint64 Done = 0; Done < Length;) {
    if (Done == Allowed) {
      _Fail(_Reason(_FaultErrno));
      return -1;
    }
    const ssize_t n = ::write(handle(), pData + Done, (size_t)(Allowed - Done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      _Fail(_Reason(n < 0 ? errno : ENOSPC));
      return -1;
    }
    Done += n;
    _Written += n;
  }
  return Length;
}

bool CSafeFile::WriteAll(const char* pData, qint64 Length) {
  if (!isOpen() || Failed()) return false;
  return Length == 0 || write(pData, Length) == Length;
}

bool CSafeFile::Commit() {
  if (!isOpen()) {
    if (!Failed()) _Fail(QStringLiteral("the file is not open"));
    Discard();
    return false;
  }
  if (!Failed() && !flush()) _Fail(errorString());
  if (!Failed() && !_Direct && ::fsync(handle()) != 0) _Fail(_Reason(errno));
  close();
  if (!Failed() && error() != QFileDevice::NoError) _Fail(errorString());
  if (Failed()) {
    Discard();
    return false;
  }
  if (!_Direct) {
    // The replaced file's permissions stay; a new file has the process's default ones.
    if (QFile::exists(_Target)) setPermissions(QFile::permissions(_Target));
    if (std::rename(QFile::encodeName(fileName()).constData(),
                    QFile::encodeName(_Target).constData()) != 0) {
      _Fail(_Reason(errno));
      Discard();
      return false;
    }
    _SyncDir(_Target);
  }
  _Committed = true;
  return true;
}

void CSafeFile::Discard() {
  if (isOpen()) close();
  if (!_Direct && !_Committed && !fileName().isEmpty()) QFile::remove(fileName());
}

// The first failure is kept and logged: every writer reports the file and the reason.
void CSafeFile::_Fail(const QString& Reason) {
  if (!_Error.isEmpty()) return;
  _Error = QDir::toNativeSeparators(_Path) + QStringLiteral(": ") + Reason;
  LOG_Error(QStringLiteral("Could not write the file ") + _Error);
}

void RemoveStaleTemps(const QString& Path) {
  for (const char* s : _asStaleSuffixes) {
    const QFileInfo Stale(Path + QLatin1String(s));
    if (Stale.isFile() && !Stale.isSymLink()) QFile::remove(Stale.filePath());
  }
}

bool WriteFileSafely(const QString& Path, const QByteArray& Bytes) {
  CSafeFile File(Path);
  if (File.Open() && File.WriteAll(Bytes) && File.Commit()) return true;
  _LastError = File.ErrorText();
  return false;
}

QString LastWriteError() {
  return _LastError;
}

} // namespace YFile

// YFile: the shared file helpers: paths, file kinds, reading and writing with virtual files,
// and the log files.
//
// A virtual file is a QFile whose object name is "VirtualFile": its bytes live in a
// process-wide map under its file name, and no file on disk is touched for it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include "core/types.h"

namespace YFile {

// Path texts
QString NormalizeSlashes(const QString& Path); // '\' to '/', runs of slashes to one
QString CleanPath(const QString& Path);        // the normal form of compared and hashed paths
QString GetDriveLetter(const QString& Path);   // one letter, or empty
bool IsRelativePath(const QString& Path);      // a path with a drive letter is absolute
bool HasFileName(const QString& Path);         // true when the path has no directory part
bool IsFileNameUnique(const QString& Path, const QStringList& Paths);
bool IsValidFilePath(const QString& Path);
QString StripBaseDir(const QString& Path, const QString& BaseDir);
QString GetFileName(const QString& Path);
QString GetBaseName(const QString& Path);
QString GetDirPath(const QString& Path);
QString GetExtension(const QString& Path); // of the file name only, without the dot

// File system; the existence checks also answer for virtual files
bool FileExists(const QString& Path);
bool PathExists(const QString& Path);
I64 GetFileSize(const QString& Path);
QDateTime GetLastModified(const QString& Path);
QStringList ListFiles(const QString& Dir, const QStringList& NameFilters, bool Recurse);

// File dialog filters: "Description (patterns)"
QString ProgramFileFilter(bool AllowBinary);
QString AllFilesFilter();
QString SvdFileFilter();
QString CsvFileFilter();
QString AsmFileFilter();
QString XmlFileFilter();
QString ProjectFileFilter();

// File kinds. ELF, S-record and Intel HEX files without extension are recognised by content.
bool MatchesFilter(const QString& Path, const QString& PatternList);
bool IsBinFile(const QString& Path);
bool IsSvdFile(const QString& Path);
bool IsElfFile(const QString& Path);
bool IsSRecordFile(const QString& Path);
bool IsIntelHexFile(const QString& Path);
bool IsProgramFile(const QString& Path);
bool IsSourceFile(const QString& Path);
bool IsHeaderFile(const QString& Path);
bool IsProjectFile(const QString& Path);
bool IsDocFile(const QString& Path);
bool IsLibraryFile(const QString& Path);

// Source kinds of GetSourceKind
enum { SOURCE_KIND_NONE = 0, SOURCE_KIND_C = 1, SOURCE_KIND_CPP = 2, SOURCE_KIND_ASM = 3 };

QString GetFileTypeName(const QString& Extension); // empty for an unknown extension
I32 GetSourceKind(const QString& Extension);
QString DllExtension();    // extension of native plug-in libraries, without a dot
QString ScriptExtension(); // extension of plug-in scripts, without a dot

// Reading and writing
const QByteArray* FindVirtualFile(const QString& Name); // an existing virtual file's bytes, or null
void SetFileName(const QString& Path, QFile& File);     // an empty path makes the file virtual
bool Open(QIODevice::OpenMode Flags, QFile& File);
// The folder of a file about to be written: true when it exists or was made (as Open does);
// false with message 93 logged when the preference forbids making it.
bool PrepareOutputDir(const QString& Path);
I64 WriteData(const char* pData, U32 Length, QFile& File);
QByteArray ReadData(const QString& Path, U32 MaxBytes); // MaxBytes 0: the whole file
QString ReadText(const QString& Path);
I32 WriteText(const QString& Path, const QString& Text, const char* sCodecName, bool Crlf);
// As WriteText; a real file is written through CSafeFile, so a failed write leaves the old file
// as it was.
I32 ReplaceText(const QString& Path, const QString& Text, const char* sCodecName, bool Crlf);

// The writer of every file the program writes for the user. The bytes go to "<target>.tmp"
// beside the target (a link's target is replaced, not the link); every write, the flush to
// disk and the close are checked, and only then is the temporary renamed over the target. On
// failure the old file stays byte for byte, the temporary is removed, and ErrorText names the
// file and the reason. A ".tmp" or ".part" file that a killed save left beside the target is
// removed when the file is saved next. A path naming a device or a pipe is written directly.
class CSafeFile : public QFile {
public:
  explicit CSafeFile(const QString& Path);
  ~CSafeFile() override; // an uncommitted temporary is removed
  // Opens the temporary (unbuffered: every write reports its own failure). A missing folder is
  // not made (callers that make it call PrepareOutputDir first).
  bool Open(QIODevice::OpenMode Mode = QIODevice::WriteOnly);
  // Writes all bytes; false once any write failed (later writes are dropped).
  bool WriteAll(const char* pData, qint64 Length);
  bool WriteAll(const QByteArray& Bytes) { return WriteAll(Bytes.constData(), Bytes.size()); }
  // Flushes to disk, closes and renames; false with ErrorText set when anything failed.
  bool Commit();
  void Discard(); // closes and removes the temporary; the target stays
  bool Failed() const { return !_Error.isEmpty(); }
  const QString& ErrorText() const { return _Error; } // "<path>: <reason>"
  const QString& TargetPath() const { return _Path; }

protected:
  qint64 writeData(const char* pData, qint64 Length) override;

private:
  void _Fail(const QString& Reason);
  QString _Path;        // the file as the caller named it
  QString _Target;      // the file replaced: Path, or the target of the link Path names
  bool _Direct = false; // a device or pipe: written in place
  bool _Committed = false;
  qint64 _Written = 0; // bytes written to the temporary so far
  QString _Error;      // empty while all went well
};

// Removes the ".tmp" and ".part" files a killed save of the file left beside it.
void RemoveStaleTemps(const QString& Path);
// Writes the bytes through CSafeFile; on failure the error text ("<path>: <reason>") is kept
// for LastWriteError.
bool WriteFileSafely(const QString& Path, const QByteArray& Bytes);
// The error text of this thread's last failed WriteText, ReplaceText or WriteFileSafely.
QString LastWriteError();

// Log files: 0 application log, 1 console log, 2 terminal log, 3 trace time-stamp log.
enum {
  LOG_FILE_APP = 0,
  LOG_FILE_CONSOLE = 1,
  LOG_FILE_TERMINAL = 2,
  LOG_FILE_TIMESTAMPS = 3,
  NUM_LOG_FILES = 4
};
// Opens a slot's log for appending; a file that is not ours (IsOwnLogFile) is left untouched
// and refused with a log line. The time-stamp log is emptied on open.
bool OpenLogFile(I32 Kind, const char* sPath);
QFile* GetLogFile(I32 Kind); // the slot's file object, or null
// Closes the slot's file and deletes its object; the slot is empty afterwards.
void CloseLogFile(I32 Kind);
// A log file grown past LOG_FILE_MAX_SIZE bytes is cut to its first LOG_FILE_CUT_SIZE bytes;
// writers call it before each write. A path that no longer names a regular file is left alone.
const I64 LOG_FILE_MAX_SIZE = 16000000;
const I64 LOG_FILE_CUT_SIZE = 16000;
void CutOversizedLogFile(QFile* pFile);
// True when the file may be written over as a log of the kind: it is missing or empty, this
// process opened it as a log, or (application log) its first line carries the log line prefix.
bool IsOwnLogFile(const QString& Path, I32 Kind);

} // namespace YFile

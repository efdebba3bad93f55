// YFile path helpers, existence checks and the catalogue of file types.
#include "core/yfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "core/srcloc.h"

namespace {

// Pattern lists of the file kinds; the program list is the union of the others, in this order.
#define PATTERNS_SREC "*.mot *.srec"
#define PATTERNS_HEX "*.hex"
#define PATTERNS_ELF "*.elf *.out *.axf *.abs"
// The "*.bin " entry comes first and keeps its trailing blank because ProgramFileFilter removes
// exactly that text; a different place or spacing would leave the pattern in the filter.
#define PATTERNS_PROGRAM "*.bin " PATTERNS_SREC " " PATTERNS_HEX " " PATTERNS_ELF
#define PATTERNS_SVD "*.svd *.xml"
#define PATTERNS_SOURCE "*.h *.c *.hpp *.cpp *.hh *.cc *.H *.C *.hxx *.cxx *.s"
#define PATTERNS_HEADER "*.h *.hpp *.hh *.H *.hxx"
#define PATTERNS_PROJECT "*.ydebug"
#define PATTERNS_DOC "*.txt *.pdf *.html"
#define PATTERNS_LIBRARY "*.dll *.so *.dylib"

// Identification bytes of a 32-bit little-endian ELF file (version 1, OS ABI 0).
const char _acElfIdent[] = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0};
// Twelve bytes: IsElfFile reads this many and compares them all, so a 64-bit or big-endian ELF
// file without extension is not recognised.
const U32 ELF_IDENT_SIZE = sizeof(_acElfIdent);

// Descriptive type names by lower-case extension; searched in order.
struct FILE_TYPE_NAME {
  const char* sExtension; // lower-case extension without a dot
  const char* sName;      // the name shown in the user interface
};

const FILE_TYPE_NAME _aTypeName[] = {
    {"elf", "Executable and Linkable Format File"},
    {"out", "Executable and Linkable Format File"},
    {"axf", "Executable and Linkable Format File"},
    {"bin", "Binary Data File"},
    {"mot", "Motorola S-Record File"},
    {"hex", "Intel Hexadecimal File"},
    {"srec", "S-Record File"},
    {"h", "C Header File"},
    {"c", "C Source File"},
    {"s", "Assembly Script"},
    {"asm", "Assembly Code File"},
    {"hpp", "C++ Header File"},
    {"cpp", "C++ Source File"},
    {"svd", "System View Descr. File"},
    {"xml", "Xml File"},
    {"yelkin", "Yelkin Script File"},
    {"js", "Java Script File"},
    {"ydebug", "Tavio - The Yelkin Debugger project file"},
    {"ydebug.user", "Tavio user preference file"},
};

// Source kinds by extension, compared case-insensitively.
struct SOURCE_KIND {
  const char* sExtension; // extension without a dot
  I32 Kind;               // SOURCE_KIND_...
};

// Extensions not listed here, such as "cc" or "hxx", give SOURCE_KIND_NONE even though
// PATTERNS_SOURCE accepts them.
const SOURCE_KIND _aSourceKind[] = {
    {"cpp", YFile::SOURCE_KIND_CPP}, {"hpp", YFile::SOURCE_KIND_CPP}, {"c", YFile::SOURCE_KIND_C},
    {"h", YFile::SOURCE_KIND_C},     {"asm", YFile::SOURCE_KIND_ASM}, {"s", YFile::SOURCE_KIND_ASM},
};

QString _MakeFilter(const char* sDescription, const QString& Patterns) {
  return QLatin1String(sDescription) + QLatin1String(" (") + Patterns + QLatin1Char(')');
}

// Content is sniffed only for a file without extension.
bool _MayHaveKindByContent(const QString& Path) {
  // The empty path is ruled out first because its extension is empty too. A name that ends in a
  // dot, such as "fw.", also counts as having no extension.
  return !Path.isEmpty() && YFile::GetExtension(Path).isEmpty();
}

bool _StartsWithByte(const QString& Path, char Byte) {
  // One byte is enough; a limit of 0 would read the whole file. The empty check must come before
  // at(0), which needs at least one byte.
  const QByteArray Data = YFile::ReadData(Path, 1);
  return !Data.isEmpty() && Data.at(0) == Byte;
}

// The position of the separator before position Pos, preferring '/'; -1 when there is none.
I32 _FindSeparatorBefore(const QString& Path, I32 Pos) {
  const I32 From = Pos - 1;
  if (From < 0) {
    return -1; // lastIndexOf would read a negative start as counted from the end
  }
  const I32 Slash = Path.lastIndexOf(QLatin1Char('/'), From);
  // A backslash is looked for only when no '/' is left before Pos. In "a\b/c\d", repeated calls
  // from the end therefore give 3, then 1, then -1.
  return Slash >= 0 ? Slash : Path.lastIndexOf(QLatin1Char('\\'), From);
}

// Files of Dir, then depth first those of its sub-directories; Visited guards against
// directory links that lead back to a directory already listed.
void _ListFiles(const QString& Dir, const QStringList& NameFilters, bool Recurse,
                QSet<QString>& Visited, QStringList& Result) {
  const QDir D(Dir);
  // The canonical path has links resolved, so one directory reached under two names compares
  // equal.
  if (!D.exists() || Visited.contains(D.canonicalPath())) {
    return;
  }
  // Entered before the descent, so that a link in a sub-directory leading back here ends the
  // recursion.
  Visited.insert(D.canonicalPath());
  const QStringList Files = D.entryList(NameFilters, QDir::Files, QDir::Unsorted);
  for (const QString& Name : Files) {
    Result.append(D.absoluteFilePath(Name));
  }
  if (!Recurse) {
    return;
  }
  // The name filters are left out here: with "*.c" a sub-directory called "src" must still be
  // searched.
  const QStringList SubDirs = D.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QString& Name : SubDirs) {
    _ListFiles(Dir + QLatin1Char('/') + Name, NameFilters, true, Visited, Result);
  }
}

} // namespace

namespace YFile {

QString NormalizeSlashes(const QString& Path) {
  QString Result = Path;
  Result.replace(QLatin1Char('\\'), QLatin1Char('/'));
  I32 Pos = Result.indexOf(QLatin1String("//"));
  while (Pos >= 0) {
    if (Pos > 0 && Result.at(Pos - 1) != QLatin1Char(':')) {
      Result.remove(Pos, 1);
    } else {
      ++Pos; // a network path's start and a slash pair after a colon stay
    }
    Pos = Result.indexOf(QLatin1String("//"), Pos);
  }
  return Result;
}

QString CleanPath(const QString& Path) {
  // The slashes are converted first because QDir::cleanPath takes '\' for a separator only on
  // Windows. "a\.\b\..\c" becomes "a/./b/../c" and then "a/c". The work is done on the text alone,
  // so the path need not exist.
  return QDir::cleanPath(NormalizeSlashes(Path));
}

QString GetDriveLetter(const QString& Path) {
  const I32 Colon = Path.indexOf(QLatin1Char(':'));
  // The first colon counts wherever it stands, so "/C:/x" also gives "C". A colon at position 0
  // has no letter before it and gives an empty result.
  if (Colon > 0 && Path.at(Colon - 1).isLetter()) {
    return Path.mid(Colon - 1, 1);
  }
  return QString();
}

bool IsRelativePath(const QString& Path) {
  if (!GetDriveLetter(Path).isEmpty()) {
    return false; // written on a system with drive letters: absolute there
  }
  return QFileInfo(Path).isRelative();
}

bool HasFileName(const QString& Path) {
  // Compares the path with its own last component: "x.c" is true, "dir/x.c" is false, and an empty
  // path is true.
  return QFileInfo(Path).fileName().compare(Path, Qt::CaseInsensitive) == 0;
}

bool IsFileNameUnique(const QString& Path, const QStringList& Paths) {
  const QString Name = GetFileName(Path);
  I32 Count = 0;
  for (const QString& Entry : Paths) {
    // One match is allowed because Path itself may be in the list; the second one decides. With
    // "a/x.c" and "b/x.c" listed, "a/x.c" is not unique. The comparison is case-sensitive.
    if (GetFileName(Entry) == Name && ++Count > 1) {
      return false;
    }
  }
  return true;
}

bool IsValidFilePath(const QString& Path) {
  const QString Expanded = SRCIF_ExpandPath(Path);
  if (Expanded.isEmpty()) {
    return false;
  }
  // Only the conversion to an absolute directory is tested; neither the file nor its directory has
  // to exist.
  return QFileInfo(Expanded).dir().makeAbsolute();
}

QString StripBaseDir(const QString& Path, const QString& BaseDir) {
  const QDir Base(BaseDir);
  // Tries ever shorter prefixes, each ending in its separator, and compares them as directories,
  // so a trailing slash on BaseDir makes no difference. For "/p/src/a.c" and "/p", c runs 9, 6, 2;
  // "/p/" matches and "src/a.c" is returned. Without a match the path comes back unchanged.
  for (I32 c = Path.size() - 1; c >= 0; c = _FindSeparatorBefore(Path, c)) {
    if (QDir(Path.left(c + 1)) == Base) {
      return Path.mid(c + 1);
    }
  }
  return Path;
}

QString GetFileName(const QString& Path) {
  // Both separators count on every system. With neither present Sep is -1 and the whole text is
  // the name; a path ending in a separator gives an empty name.
  const I32 Sep = qMax(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
  return Path.mid(Sep + 1);
}

QString GetBaseName(const QString& Path) {
  // QFileInfo::baseName stops at the first dot while GetExtension starts after the last: "a.b.c"
  // gives "a" and "c", so the two do not always rebuild the name.
  return QFileInfo(Path).baseName();
}

QString GetDirPath(const QString& Path) {
  // Without this check QFileInfo would turn the empty path into ".", the current directory.
  if (Path.isEmpty()) {
    return QString();
  }
  return QFileInfo(Path).dir().path();
}

QString GetExtension(const QString& Path) {
  // The directory part is cut off first, so that the dot in "v1.2/fw" is not taken for the start
  // of an extension. The case of the letters is kept.
  const QString Name = GetFileName(Path);
  const I32 Dot = Name.lastIndexOf(QLatin1Char('.'));
  return Dot < 0 ? QString() : Name.mid(Dot + 1);
}

bool FileExists(const QString& Path) {
  if (FindVirtualFile(Path) != nullptr) {
    return true;
  }
  const QFileInfo Info(Path);
  // A directory is not a file here, though PathExists accepts it.
  return Info.exists() && Info.isFile();
}

bool PathExists(const QString& Path) {
  return FindVirtualFile(Path) != nullptr || QFileInfo::exists(Path);
}

I64 GetFileSize(const QString& Path) {
  const QByteArray* pData = FindVirtualFile(Path);
  return pData != nullptr ? pData->size() : QFileInfo(Path).size();
}

QDateTime GetLastModified(const QString& Path) {
  // A virtual file with no namesake on disk passes the check but still gets an invalid time, as
  // does a missing file or a directory.
  return FileExists(Path) ? QFileInfo(Path).lastModified() : QDateTime();
}

QStringList ListFiles(const QString& Dir, const QStringList& NameFilters, bool Recurse) {
  QStringList Result;
  // The set lasts for one call, so a directory reachable by several links is listed once per call.
  QSet<QString> Visited;
  _ListFiles(Dir, NameFilters, Recurse, Visited, Result);
  return Result;
}

QString ProgramFileFilter(bool AllowBinary) {
  QString Patterns = QLatin1String(PATTERNS_PROGRAM);
  if (!AllowBinary) {
    Patterns.remove(QLatin1String("*.bin "));
  }
  return _MakeFilter("Program Files", Patterns);
}

QString AllFilesFilter() {
  return _MakeFilter("All Files", QStringLiteral("*"));
}

QString SvdFileFilter() {
  return _MakeFilter("Svd Files", QLatin1String(PATTERNS_SVD));
}

QString CsvFileFilter() {
  return _MakeFilter("CSV Files", QStringLiteral("*.csv"));
}

QString AsmFileFilter() {
  return _MakeFilter("Assembly Code Files", QStringLiteral("*.s *.asm"));
}

QString XmlFileFilter() {
  return _MakeFilter("Xml Files", QStringLiteral("*.xml"));
}

QString ProjectFileFilter() {
  return _MakeFilter("Project Files", QLatin1String(PATTERNS_PROJECT));
}

// Patterns are compared as written against the lower-case extension, so upper-case
// patterns ("*.H") never match; "x.H" still matches "*.h".
bool MatchesFilter(const QString& Path, const QString& PatternList) {
  // Entries are compared whole, without wildcards. The list must be separated by single blanks: a
  // doubled blank or an empty list yields an empty entry, which would match every path without
  // extension.
  QStringList Extensions = PatternList.split(QLatin1Char(' '));
  for (QString& Entry : Extensions) {
    Entry.remove(QLatin1String("*."));
  }
  return Extensions.contains(GetExtension(Path).toLower());
}

bool IsBinFile(const QString& Path) {
  return GetExtension(Path).toLower() == QLatin1String("bin");
}

bool IsSvdFile(const QString& Path) {
  return MatchesFilter(Path, QLatin1String(PATTERNS_SVD));
}

bool IsElfFile(const QString& Path) {
  if (MatchesFilter(Path, QLatin1String(PATTERNS_ELF))) {
    // A matching extension decides alone; the file is neither opened nor required to exist.
    return true;
  }
  if (!_MayHaveKindByContent(Path)) {
    return false;
  }
  const QByteArray Data = ReadData(Path, ELF_IDENT_SIZE);
  return Data.size() >= static_cast<qsizetype>(ELF_IDENT_SIZE) &&
         Data.startsWith(QByteArray::fromRawData(_acElfIdent, ELF_IDENT_SIZE));
}

bool IsSRecordFile(const QString& Path) {
  if (MatchesFilter(Path, QLatin1String(PATTERNS_SREC))) {
    return true;
  }
  return _MayHaveKindByContent(Path) && _StartsWithByte(Path, 'S');
}

bool IsIntelHexFile(const QString& Path) {
  if (MatchesFilter(Path, QLatin1String(PATTERNS_HEX))) {
    return true;
  }
  return _MayHaveKindByContent(Path) && _StartsWithByte(Path, ':');
}

bool IsProgramFile(const QString& Path) {
  // The pattern list comes first, so the file is read only when it has no extension.
  return MatchesFilter(Path, QLatin1String(PATTERNS_PROGRAM)) || IsElfFile(Path) ||
         IsSRecordFile(Path) || IsIntelHexFile(Path);
}

bool IsSourceFile(const QString& Path) {
  return MatchesFilter(Path, QLatin1String(PATTERNS_SOURCE));
}

bool IsHeaderFile(const QString& Path) {
  return MatchesFilter(Path, QLatin1String(PATTERNS_HEADER));
}

bool IsProjectFile(const QString& Path) {
  return MatchesFilter(Path, QLatin1String(PATTERNS_PROJECT));
}

bool IsDocFile(const QString& Path) {
  return MatchesFilter(Path, QLatin1String(PATTERNS_DOC));
}

bool IsLibraryFile(const QString& Path) {
  return MatchesFilter(Path, QLatin1String(PATTERNS_LIBRARY));
}

QString GetFileTypeName(const QString& Extension) {
  // The key is compared whole, so "ydebug.user" is found only when the caller passes both parts;
  // GetExtension would supply just "user".
  const QString Key = Extension.toLower();
  for (const FILE_TYPE_NAME& Row : _aTypeName) {
    if (Key == QLatin1String(Row.sExtension)) {
      return QLatin1String(Row.sName);
    }
  }
  return QString();
}

I32 GetSourceKind(const QString& Extension) {
  for (const SOURCE_KIND& Row : _aSourceKind) {
    if (Extension.compare(QLatin1String(Row.sExtension), Qt::CaseInsensitive) == 0) {
      return Row.Kind;
    }
  }
  return SOURCE_KIND_NONE;
}

QString DllExtension() {
  return QStringLiteral("so");
}

QString ScriptExtension() {
  return QStringLiteral("js");
}

} // namespace YFile

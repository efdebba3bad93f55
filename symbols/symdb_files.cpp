// Source file numbers and paths: the file number of a path, the path and name tables, the
// source files of the line tables and compile units, and the file of an address.
#include <QStringDecoder>

#include "core/util.h"
#include "core/yfile.h"
#include "elf/elfp.h"
#include "symbols/symdb_priv.h"

// Turns the parser's source paths into file numbers and keeps two tables under that number, the
// cleaned path and its bare name. Compile unit names and their source lists enter through
// _ELF_AddSrcFile, where the first path to reach a number stays. Finding the file of an address
// relies on the line locations and each file's low and high address being filled in.
QString _ELF_NormalizePath(const QString& Path) {
  return YFile::CleanPath(Path).toLower();
}

QString _ELF_DecodePath(const char* sPath) {
  if (sPath == nullptr) return QString();
  // Stateless makes a sequence cut off at the end count as an error, so such a path falls back to
  // Latin-1 as a whole.
  QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString Text = Utf8.decode(QByteArrayView(sPath));
  return Utf8.hasError() ? QString::fromLatin1(sPath) : Text;
}

U32 _ELF_CalcFileNo(const char* sPath) {
  // Null and the empty string share one cache entry.
  const QByteArray Raw(sPath != nullptr ? sPath : "");
  return _ELF_Cached(g_SymDb.FileNoCache, Raw,
                     [&] { return CSrcLoc::CalcFileNo(_ELF_DecodePath(sPath)); });
}

U32 ELF_CalcFileNo(const QString& Path) {
  QMutexLocker Lock(&ELF_Mutex());
  return _ELF_CalcFileNo(Path.toUtf8().constData());
}

bool _ELF_IsKnownFileNo(U32 FileNo) {
  return g_SymDb.FilePaths.contains(FileNo);
}

QString _ELF_GetFileNameCached(const QString& Path) {
  return _ELF_Cached(g_SymDb.FileNameCache, Path.toLower(),
                     [&] { return YFile::GetFileName(Path); });
}

void _ELF_AddSrcFile(const char* sPath) {
  const U32 FileNo = _ELF_CalcFileNo(sPath);
  if (g_SymDb.FilePaths.contains(FileNo)) return;
  const QString Path = YFile::CleanPath(_ELF_DecodePath(sPath));
  g_SymDb.FilePaths.insert(FileNo, Path);
  g_SymDb.FileNames.insert(FileNo, _ELF_GetFileNameCached(Path));
  // The counts depend on the names, so a new file drops them; a known one returns earlier and
  // leaves them.
  g_SymDb.Query.FileNameCounts.clear();
}

// Path changes only when this gives true: with directory "/work", "src/a.c" becomes
// "/work/src/a.c".
bool _ELF_MakeCuPathAbsolute(int Unit, QString& Path) {
  if (!YFile::IsRelativePath(Path)) return false;
  const QString Dir = _ELF_DecodePath(ELFP_GetCompileUnitDir(g_SymDb.pFile, Unit));
  if (Dir.isEmpty()) return false;
  Path = Dir + "/" + Path;
  return true;
}

void _ELF_InitSrcFilesFromLineTable() {
  _ELF_ReadLineRows();
}

void _ELF_InitSrcFilesFromDebugInfo() {
  const int NumUnits = (int)ELFP_GetNumCompileUnits(g_SymDb.pFile);
  for (int u = 0; u < NumUnits; u++) {
    const char* sName = ELFP_GetSymDemangledName(ELFP_GetCompileUnit(g_SymDb.pFile, (U32)u));
    QString Path = _ELF_DecodePath(sName);
    if (_ELF_MakeCuPathAbsolute(u, Path)) {
      _ELF_AddSrcFile(Path.toUtf8().constData());
    } else {
      _ELF_AddSrcFile(sName);
    }
    const U32 NumFiles = ELFP_GetNumUnitSrcFiles(g_SymDb.pFile, u);
    for (U32 i = 0; i < NumFiles; i++) {
      const char* sFile = ELFP_GetUnitSrcFile(g_SymDb.pFile, u, i);
      if (sFile != nullptr) _ELF_AddSrcFile(sFile);
    }
  }
}

U32 ELF_GetAddrFileNo(U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  const SYMDB_ADDR_LOC *pFirst, *pEnd;
  // An address without a line row of its own takes the nearest earlier one.
  const U64 LineAddr = _ELF_FindAddrLocs(Addr, &pFirst, &pEnd) ? Addr : ELF_GetPrevLineAddr(Addr);
  if (LineAddr == ELF_NO_ADDR) return ELF_NO_FILE;
  return _ELF_FileNoWithin(ELF_GetSrcLoc(LineAddr).FileNo, LineAddr);
}

U32 _ELF_FileNoWithin(U32 FileNo, U64 LineAddr) {
  // Both bounds are inclusive. A file with no recorded bounds reads as 0 to 0, so any other
  // address gives ELF_NO_FILE.
  if (LineAddr < g_SymDb.FileLowAddr.value(FileNo, 0) ||
      LineAddr > g_SymDb.FileHighAddr.value(FileNo, 0)) {
    return ELF_NO_FILE;
  }
  return FileNo;
}

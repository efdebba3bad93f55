// Source file queries: paths and numbers, aliases of relocated files, existence, and the code
// ranges, sizes and counts of a file.
#include <algorithm>

#include "core/yfile.h"
#include "symbols/code.h"
#include "symbols/symdb_priv.h"

namespace {

// The known file numbers whose file name is the name, regardless of case.
QList<U32> _FileNosWithName(const QString& Name) {
  QList<U32> Result;
  for (auto It = g_SymDb.FileNames.constBegin(); It != g_SymDb.FileNames.constEnd(); ++It) {
    if (It.value().compare(Name, Qt::CaseInsensitive) == 0 && _ELF_IsKnownFileNo(It.key())) {
      Result.append(It.key());
    }
  }
  // QHash iterates in no fixed order, so without the sort the pick of the first could differ
  // between runs.
  std::sort(Result.begin(), Result.end()); // the first of several is the same in every process
  return Result;
}

// Both tables are built together, on the first range query. While either is empty, each call runs
// the build again.
void _EnsureFileRanges() {
  if (g_SymDb.FileRange.isEmpty() || g_SymDb.FileRanges.isEmpty()) _ELF_InitFileAddrRanges();
}

// One range per function, sorted by start but not merged. Inlined instances are skipped because
// their code already lies inside the function that holds them; entries that start at 0 or have
// size 0 are dropped.
QAddrRanges _FuncRanges(U32 FileNo) {
  QAddrRanges Ranges;
  for (ELF_SYM_HANDLE h : ELF_GetSrcFileFuncs(FileNo)) {
    if (ELF_GetSymKind(h) == ELF_KIND_INLINED) continue;
    const CAddrRange R = ELF_GetFuncAddrRange(h);
    if (R.Start != 0 && R.Size != 0) Ranges.append(R);
  }
  std::sort(Ranges.begin(), Ranges.end(),
            [](const CAddrRange& a, const CAddrRange& b) { return a.Start < b.Start; });
  return Ranges;
}

} // namespace

QString ELF_GetSrcFilePath(U32 FileNo) {
  QMutexLocker Lock(&ELF_Mutex());
  return g_SymDb.FilePaths.value(FileNo);
}

// Both by ascending file number, an order fixed by the paths, where the table's is not.
QStringList ELF_GetSrcFilePaths() {
  QMutexLocker Lock(&ELF_Mutex());
  QStringList Paths;
  // ELF_GetSrcFileNos locks the mutex again while it is held here, so ELF_Mutex has to be
  // recursive.
  for (U32 FileNo : ELF_GetSrcFileNos())
    Paths.append(g_SymDb.FilePaths.value(FileNo));
  return Paths;
}

QList<U32> ELF_GetSrcFileNos() {
  QMutexLocker Lock(&ELF_Mutex());
  QList<U32> Nos = g_SymDb.FilePaths.keys();
  std::sort(Nos.begin(), Nos.end());
  return Nos;
}

// The surest match wins: the path's own number, then an alias, then the bare file name with its
// directory ignored. With several files of that name the lowest number is taken: if 7 and 3 both
// match, the answer is 3.
U32 ELF_GetSrcFileNo(const QString& Path) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Path.isEmpty()) return ELF_NO_FILE;
  const U32 FileNo = ELF_CalcFileNo(Path);
  if (_ELF_IsKnownFileNo(FileNo)) return FileNo;
  auto Alias = g_SymDb.Query.FileAliases.constFind(FileNo);
  if (Alias != g_SymDb.Query.FileAliases.constEnd()) return Alias.value();
  const QList<U32> Named = _FileNosWithName(_ELF_GetFileNameCached(Path));
  return Named.isEmpty() ? ELF_NO_FILE : Named.first();
}

int ELF_CountSrcFilesWithName(const QString& Name) {
  QMutexLocker Lock(&ELF_Mutex());
  // Asked for every location shown: counted once per set of known files.
  QHash<QString, int>& Counts = g_SymDb.Query.FileNameCounts;
  if (Counts.isEmpty()) {
    for (auto It = g_SymDb.FileNames.constBegin(); It != g_SymDb.FileNames.constEnd(); ++It) {
      // Case folding puts "Main.c" and "main.c" under one key, which then counts 2.
      if (_ELF_IsKnownFileNo(It.key())) Counts[It.value().toCaseFolded()]++;
    }
  }
  // value() adds no entry for an unknown name; operator[] would, and an empty table would then
  // pass for a counted one.
  return Counts.value(Name.toCaseFolded());
}

// The alias leads from the resolved path back to the program's file. If Path has number 5 and
// ResolvedPath 9, FileAliases[9] becomes 5, so a look-up of the resolved path gives 5. File 5 then
// counts as existing with no look at the disk.
void ELF_MapResolvedSrcPath(const QString& Path, const QString& ResolvedPath) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Path.isEmpty() || ResolvedPath.isEmpty()) return;
  const U32 FileNo = ELF_CalcFileNo(Path);
  if (!_ELF_IsKnownFileNo(FileNo)) return;
  const U32 Resolved = ELF_CalcFileNo(ResolvedPath);
  if (Resolved != FileNo) g_SymDb.Query.FileAliases.insert(Resolved, FileNo);
  g_SymDb.Query.FileExists.insert(FileNo, true);
}

void ELF_SetSrcFileAlias(const QString& MissingPath, const QString& NewPath) {
  QMutexLocker Lock(&ELF_Mutex());
  if (MissingPath.isEmpty() || NewPath.isEmpty()) return;
  const U32 Missing = ELF_CalcFileNo(MissingPath);
  const U32 Replacement = ELF_CalcFileNo(NewPath);
  // This check has to precede the inserts below, which mark the file as existing. A second alias
  // for the same missing file therefore stops here and the first one stays.
  if (!_ELF_IsKnownFileNo(Missing) || ELF_SrcFileExists(Missing)) return;
  g_SymDb.Query.FileAliases.insert(Replacement, Missing);
  g_SymDb.Query.FileExists.insert(Missing, true);
}

// The disk is asked once per file number. A cached "missing" holds even if the file appears later,
// until one of the two mapping calls overwrites it or the cache is emptied.
bool ELF_SrcFileExists(U32 FileNo) {
  QMutexLocker Lock(&ELF_Mutex());
  if (!_ELF_IsKnownFileNo(FileNo)) return false;
  return _ELF_Cached(g_SymDb.Query.FileExists, FileNo,
                     [FileNo] { return YFile::FileExists(g_SymDb.FilePaths.value(FileNo)); });
}

CAddrRange ELF_GetSrcFileAddrRange(U32 FileNo) {
  QMutexLocker Lock(&ELF_Mutex());
  if (!_ELF_IsKnownFileNo(FileNo)) return CAddrRange();
  _EnsureFileRanges();
  return g_SymDb.FileRange.value(FileNo);
}

QAddrRanges ELF_GetSrcFileAddrRanges(U32 FileNo) {
  QMutexLocker Lock(&ELF_Mutex());
  if (!_ELF_IsKnownFileNo(FileNo)) return QAddrRanges();
  _EnsureFileRanges();
  return g_SymDb.FileRanges.value(FileNo);
}

// An unknown number needs no check here: it has no entries in the table and gives an empty list.
// The list can contain inlined instances.
QSymList ELF_GetSrcFileFuncs(U32 FileNo) {
  QMutexLocker Lock(&ELF_Mutex());
  return _ELF_KeyedSymList(g_SymDb.FileFuncs, FileNo);
}

QAddrRanges ELF_GetSrcFileFuncRanges(U32 FileNo) {
  QMutexLocker Lock(&ELF_Mutex());
  if (!_ELF_IsKnownFileNo(FileNo)) return QAddrRanges();
  return _ELF_Cached(g_SymDb.Query.FileFuncRanges, FileNo,
                     [FileNo] { return _FuncRanges(FileNo); });
}

QAddrRanges ELF_GetSrcFileNonFuncRanges(U32 FileNo) {
  QMutexLocker Lock(&ELF_Mutex());
  if (!_ELF_IsKnownFileNo(FileNo)) return QAddrRanges();
  // The inner queries fill other caches than this one, and _ELF_Cached stores its value only after
  // they return.
  return _ELF_Cached(g_SymDb.Query.FileNonFuncRanges, FileNo, [FileNo] {
    return Util::SubtractRanges(ELF_GetSrcFileAddrRanges(FileNo), ELF_GetSrcFileFuncRanges(FileNo));
  });
}

U64 ELF_GetSrcFileCodeSize(U32 FileNo) {
  QMutexLocker Lock(&ELF_Mutex());
  if (!_ELF_IsKnownFileNo(FileNo)) return 0;
  return _ELF_Cached(g_SymDb.Query.FileCodeSizes, FileNo, [FileNo] {
    // FileRanges is read directly below, so it must be built first, or the size 0 would be cached.
    _EnsureFileRanges();
    U64 Size = 0;
    // The ranges are merged, so no byte counts twice: sizes 0x40 and 0x20 give 0x60.
    for (const CAddrRange& R : g_SymDb.FileRanges.value(FileNo))
      Size += R.Size;
    return Size;
  });
}

U64 ELF_GetSrcFileCachedValue(U32 FileNo) {
  return ELF_GetSrcFileCodeSize(FileNo); // summed once there, per file number
}

// 0 stands for an unknown file as well as for one without code.
U64 ELF_GetSrcFileInstCount(U32 FileNo) {
  QMutexLocker Lock(&ELF_Mutex());
  if (!_ELF_IsKnownFileNo(FileNo)) return 0;
  return CODE_GetInstCountOfRanges(ELF_GetSrcFileAddrRanges(FileNo)); // cached there
}

U64 ELF_GetSrcFileLineCount(U32 FileNo) {
  QMutexLocker Lock(&ELF_Mutex());
  // Cached with the line analyses, which a reconfigured core empties.
  return _ELF_IsKnownFileNo(FileNo) ? ELF_GetRangesLineCount(ELF_GetSrcFileAddrRanges(FileNo)) : 0;
}

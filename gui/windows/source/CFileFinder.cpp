// The file finder: the singleton and its configuration.
#include "gui/windows/source/CFileFinder.h"

CFileFinder* CFileFinder::GetInstance() {
  static CFileFinder* s_pFinder = new CFileFinder(); // lives until the program ends
  return s_pFinder;
}

CFileFinder::CFileFinder() : QObject(nullptr) {
  Reset();
}

void CFileFinder::Reset() {
  _RootPaths.clear();
  _Aliases.clear();
  _PathSubstitutes.clear();
  _SearchPaths.clear();
  _ReportedPaths.clear();
  _FoundInProjectDir = false;
  _ReportResults = true;
  ClearResults();
}

void CFileFinder::ClearResults() {
  _UnresolvedSrcFiles.clear();
  _ResolvedSrcFiles.clear();
}

void CFileFinder::AddRootPath(const QString& Path) {
  _RootPaths.append(Path);
  ClearResults();
}

void CFileFinder::AddSearchPath(const QString& Path) {
  _SearchPaths.append(Path);
  ClearResults();
}

void CFileFinder::AddFileAlias(const QString& Alias, const QString& Path) {
  _Aliases.insert(Alias, Path);
  ClearResults();
}

void CFileFinder::AddPathSubstitute(const QString& Path, const QString& Substitute) {
  _PathSubstitutes.insert(Path, Substitute);
  ClearResults();
}

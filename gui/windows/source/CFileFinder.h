// CFileFinder: turns the file paths the system is given (from the debug information, project
// scripts, the command line and the user) into files that exist on this machine, through the
// project's path substitutes and file aliases and the search folders of each kind of file.
//
// One finder per process, created on first use and living until the program ends. The project
// commands configure it while a project loads; closing the project resets it. So far it holds
// the configuration and the statistics; resolution comes with the source file records.
//
// GUI thread only.
#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class CFileFinder : public QObject {
  Q_OBJECT
public:
  // The finder, created on the first call.
  static CFileFinder* GetInstance();

  // Drops the configuration of the project (roots, aliases, substitutes, search folders, the
  // paths already reported) and the statistics; reporting is on again.
  void Reset();
  // Drops the statistics of resolved and unresolved source files; no signal.
  void ClearResults();

  // The project commands' configuration, each followed by ClearResults: a root folder of
  // relative paths, a search folder, a file alias and a path substitute (added or replaced).
  void AddRootPath(const QString& Path);
  void AddSearchPath(const QString& Path);
  void AddFileAlias(const QString& Alias, const QString& Path);
  void AddPathSubstitute(const QString& Path, const QString& Substitute);

  const QStringList& GetRootPaths() const { return _RootPaths; }
  const QStringList& GetSearchPaths() const { return _SearchPaths; }
  const QMap<QString, QString>& GetAliases() const { return _Aliases; }
  const QMap<QString, QString>& GetPathSubstitutes() const { return _PathSubstitutes; }
  bool IsReportResults() const { return _ReportResults; }
  int GetNumUnresolvedSrcFiles() const { return (int)_UnresolvedSrcFiles.size(); }
  int GetNumResolvedSrcFiles() const { return (int)_ResolvedSrcFiles.size(); }

private:
  CFileFinder();

  QMap<QString, QString> _Aliases;         // alias name to target path, ordered by name
  QMap<QString, QString> _PathSubstitutes; // path text to its replacement, ordered by text
  QMap<QString, bool> _ReportedPaths;      // non-source paths whose resolution was booked
  QStringList _SearchPaths;                // search folders, in the order added
  QStringList _RootPaths;                  // root folders of relative paths, in the order added
  bool _FoundInProjectDir = false;         // the last resolution succeeded in the project folder
  bool _ReportResults = true;              // resolution log lines are written while set
  QSet<QString> _UnresolvedSrcFiles;       // requested source paths that were not found
  QSet<QString> _ResolvedSrcFiles;         // resolved paths of source files found by resolution
};

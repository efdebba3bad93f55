// CFileFinder: turns the file paths the system is given (from the debug information, project
// scripts, the command line and the user) into files that exist on this machine, through the
// project's path substitutes and file aliases, path macros and environment-variable
// references, and the search folders of each kind of file. It is also the system's expander of
// path macros. Expansion only builds texts: nothing is run, and a reference that cannot be
// replaced stays in the path, so the path fails its existence test with the reference visible.
//
// One finder per process, created on first use and living until the program ends. The project
// commands configure it while a project loads; closing the project resets it. Resolutions of
// source files are counted; the counts are announced 500 ms after the last resolution of a
// burst.
//
// GUI thread only.
#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/types.h"

class CTimer;

class CFileFinder : public QObject {
  Q_OBJECT
public:
  // The path the Source Files window's record holds for a file number; empty when it has none.
  typedef QString SRC_RECORD_PATH_FUNC(U32 FileNo);

  // The finder, created on the first call.
  static CFileFinder* GetInstance();
  ~CFileFinder() override;

  // The value of a path macro ("$(ProjectDir)", exact name); empty for any other text.
  static QString GetMacroValue(const QString& Macro);
  // The path macros replaced, letter case ignored (an empty value removes its macro); a text
  // without "$" is returned as it is.
  static QString ExpandMacros(const QString& Text);
  // The references "$(NAME)" and "%NAME%" of set, non-empty variables replaced; others stay.
  static QString ExpandEnvVars(const QString& Text);
  // ExpandMacros, then ExpandEnvVars.
  static QString ExpandPath(const QString& Text);
  // The path with its leading folder equal to the macro's value replaced by the macro; the
  // path as it is when it lies outside that folder or the macro's value is empty.
  static QString CollapsePath(const QString& Path, const QString& Macro);

  // Installs the Source Files window's answer; null: no record is asked.
  static void SetSrcRecordPathFunc(SRC_RECORD_PATH_FUNC* pfPath);
  // The path of the Source Files window's record of the number; empty without one.
  static QString GetSrcRecordPath(U32 FileNo);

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

  // The resolved path, or the requested one when nothing was found. ReportMissing asks for the
  // "File not found" log line of a file that is no source file.
  QString FindFile(const QString& Path, bool ReportMissing = true);
  // FindFile, retried with the platform's library or script extension when not found.
  QString FindLibFile(const QString& Path);
  QString FindScriptFile(const QString& Path);
  // An existing combination of a known folder and the relative path; empty when none exists.
  QString ResolveRelativePath(const QString& Path, bool SkipCurrentDir = false);
  // The path with the first substitute key it contains (letter case ignored) replaced; source
  // files only.
  QString ApplyPathSubstitutes(const QString& Path) const;
  // The target of the first alias whose name is the path; else the path.
  QString ApplyFileAliases(const QString& Path) const;
  // The name of the first alias whose target is the path; else the path.
  QString GetAliasSource(const QString& Path) const;
  void SetReportResults(bool Report) { m_ReportResults = Report; }

  const QStringList& GetRootPaths() const { return m_RootPaths; }
  const QStringList& GetSearchPaths() const { return m_SearchPaths; }
  const QMap<QString, QString>& GetAliases() const { return m_Aliases; }
  const QMap<QString, QString>& GetPathSubstitutes() const { return m_PathSubstitutes; }
  bool IsReportResults() const { return m_ReportResults; }
  int GetNumSrcFilesNotFound() const { return (int)m_UnresolvedSrcFiles.size(); }
  int GetNumSrcFilesResolved() const { return (int)m_ResolvedSrcFiles.size(); }

signals:
  void SrcFilePathResolved(QString OrigPath, QString ResolvedPath);
  void SrcFileResStatsChanged();

private slots:
  void OnDelayTimerTimeout();

private:
  CFileFinder();
  QString _FindSourceFile(const QString& Candidate) const;
  QString _FindOtherFile(const QString& Candidate, int Kind);
  QString _TryInDir(const QString& Dir, const QString& Path) const;
  QString _SearchInDirs(const QString& Name, const QStringList& Dirs, bool IgnoreCase);
  void _RecordResult(const QString& Requested, const QString& Resolved, bool ReportMissing);
  QString _FindWithExtension(const QString& Path, const QString& Extension);

  CTimer* m_DelayTimer = nullptr;           // 500 ms, single shot: announces the counts
  QMap<QString, QString> m_Aliases;         // alias name to target path, ordered by name
  QMap<QString, QString> m_PathSubstitutes; // path text to its replacement, ordered by text
  QMap<QString, bool> m_ReportedPaths;      // non-source paths whose resolution was booked
  QStringList m_SearchPaths;                // search folders, in the order added
  QStringList m_RootPaths;                  // root folders of relative paths, in the order added
  bool m_FoundInProjectDir = false;         // the last resolution succeeded in the project folder
  bool m_ReportResults = true;              // resolution log lines are written while set
  QSet<QString> m_UnresolvedSrcFiles;       // requested source paths that were not found
  QSet<QString> m_ResolvedSrcFiles;         // resolved paths of source files found by resolution
};

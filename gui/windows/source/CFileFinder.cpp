// The file finder: path macros and environment-variable references, the project's path
// configuration, and the resolution of requested paths by the kind of file.
#include "gui/windows/source/CFileFinder.h"

#include <QDate>
#include <QDir>
#include <QTime>

#include "core/appinfo.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/framework/CTimer.h"
#include "symbols/symdb.h"

namespace {

// A single-shot timer with this interval is restarted by each recorded source file, so a burst of
// lookups ends in one check of the counts, 500 ms after the last.
const int DELAY_MS = 500;            // quiet time before the counts are announced
const int MAX_LOG_LINE_BYTES = 2047; // a log line fits 2048 bytes with its terminator

// Optional hook: it stays null until SetSrcRecordPathFunc is called, and can be set back to null,
// so both callers test it first.
CFileFinder::SRC_RECORD_PATH_FUNC* g_pfSrcRecordPath = nullptr; // the Source Files window's
int g_NumNotFoundSeen = 0; // the counts that OnDelayTimerTimeout last saw
int g_NumResolvedSeen = 0;

// The path macros in the order ExpandMacros replaces them, with their values.
QString _FolderOf(const QString& FilePath) {
  return FilePath.isEmpty() ? QString() : YFile::GetDirPath(FilePath);
}
// Qt format letters depend on case: "MM" is the month here, while "mm" in _Time is the minute.
QString _Date(const char* sFormat) {
  return QDate::currentDate().toString(QLatin1String(sFormat));
}
QString _Time(const char* sFormat) {
  return QTime::currentTime().toString(QLatin1String(sFormat));
}
// The value is a function rather than a string, so each expansion sees the current project folder,
// date and time.
struct MACRO {
  const char* sName;
  QString (*pfValue)();
};
const MACRO MACROS[] = {
    {"$(DocDir)", APP_GetDocDir},
    {"$(PluginDir)", APP_GetPluginsDir},
    {"$(ProjectDir)", APP_GetProjectDir},
    {"$(InstallDir)", APP_GetExeDir},
    {"$(ExecutableDir)", APP_GetExeDir},
    {"$(AppDir)", [] { return _FolderOf(APP_GetProgramFilePath()); }},
    {"$(AppBundleDir)", APP_GetInstallDir},
    {"$(ConfigDir)", APP_GetConfigDir},
    {"$(LibraryDir)", APP_GetLibDir},
    {"$(Date)", [] { return StrConv::DateToStr(QDate::currentDate()); }},
    {"$(DateYYYY)", [] { return _Date("yyyy"); }},
    {"$(DateYY)", [] { return _Date("yy"); }},
    {"$(DateMM)", [] { return _Date("MM"); }},
    {"$(DateDD)", [] { return _Date("dd"); }},
    {"$(Time)", [] { return StrConv::TimeOfDayToStr(QTime::currentTime()); }},
    {"$(TimeHH)", [] { return _Time("HH"); }},
    {"$(TimeMM)", [] { return _Time("mm"); }},
    {"$(TimeSS)", [] { return _Time("ss"); }},
};
static_assert(sizeof(MACROS) / sizeof(MACROS[0]) == 18, "18 path macros");

// The kinds of requested files other than source files: how they are recognised, where
// their file name is sought and how names are compared there.
enum FILE_KIND {
  // The numbers index KINDS, and _KindOf tests them from 0 upwards. KIND_SOURCE must stay last
  // because it doubles as the number of rows.
  KIND_REGISTERS = 0, // register description
  KIND_LIBRARY,       // plug-in library
  KIND_SCRIPT,        // plug-in script
  KIND_PROGRAM,       // program file
  KIND_PROJECT,       // project file
  KIND_DOCUMENT,      // document
  KIND_SOURCE,        // anything else
};
struct KIND_ROW {
  const char* sPatterns; // extensions, as a filter pattern list; null: by YFile::IsProgramFile
  bool IgnoreCase;       // folder listings compared ignoring letter case
};
// Rows must follow the order of FILE_KIND. The assertion below checks only their number, so two
// swapped rows would still compile and give files the wrong kind.
const KIND_ROW KINDS[] = {
    {"*.svd *.xml", false},        // KIND_REGISTERS
    {"*.dll *.so *.dylib", true},  // KIND_LIBRARY
    {"*.js", true},                // KIND_SCRIPT
    {nullptr, false},              // KIND_PROGRAM
    {"*.ydebug", false},           // KIND_PROJECT
    {"*.txt *.pdf *.html", false}, // KIND_DOCUMENT
};
static_assert(sizeof(KINDS) / sizeof(KINDS[0]) == KIND_SOURCE, "one row per kind but sources");

// The first matching row wins. The path is lowered first, so "Chip.SVD" matches "*.svd"; the
// candidate path itself keeps its case for the search.
int _KindOf(const QString& Path) {
  const QString Lower = Path.toLower();
  for (int k = 0; k < KIND_SOURCE; k++) {
    const bool Match = KINDS[k].sPatterns ? YFile::MatchesFilter(Lower, KINDS[k].sPatterns)
                                          : YFile::IsProgramFile(Lower);
    if (Match) return k;
  }
  return KIND_SOURCE;
}

// A folder and its named sub-folders; none when the folder is not known.
QStringList _WithSubDirs(const QString& Dir, std::initializer_list<const char*> Subs) {
  if (Dir.isEmpty()) return QStringList();
  QStringList Dirs{Dir};
  for (const char* s : Subs)
    Dirs.append(Dir + QLatin1String(s));
  return Dirs;
}

// The folders a kind's file name is sought in, before the search folders (after them for
// documents).
QStringList _KindDirs(int Kind, const QStringList& SearchPaths) {
  // Order is priority, since _SearchInDirs stops at the first hit: installed folders win over the
  // user's search folders, except for documents, where the search folders come first.
  switch (Kind) {
  case KIND_REGISTERS:
    return _WithSubDirs(APP_GetConfigDir(), {"CPU", "Peripherals"}) + SearchPaths;
  case KIND_LIBRARY:
    return _WithSubDirs(APP_GetPluginsDir(), {"OS", "Disassembly", "Core"}) + SearchPaths;
  case KIND_SCRIPT:
    return _WithSubDirs(APP_GetPluginsDir(), {"OS", "Disassembly", "SmartView"}) + SearchPaths;
  case KIND_DOCUMENT:
    return SearchPaths + _WithSubDirs(APP_GetDocDir(), {});
  default:
    return SearchPaths;
  }
}

// Folder and path joined with one "/".
QString _Join(const QString& Dir, const QString& Path) {
  if (Dir.endsWith('/') || Path.startsWith('/')) return Dir + Path;
  return Dir + '/' + Path;
}

// The text cut so that its UTF-8 form fits a log line, at a character boundary.
QString _FitLogLine(const QString& Text) {
  QString Out = Text;
  while (Out.toUtf8().size() > MAX_LOG_LINE_BYTES) {
    // One UTF-16 unit takes at most 3 bytes in UTF-8, so dropping a third of the excess cannot cut
    // too much. With 2056 bytes of ASCII the excess is 9, so 3 characters go and 2053 bytes
    // remain; further rounds shrink the text to 2047. The minimum of 1 keeps the loop moving when
    // the excess is 1 or 2.
    qsizetype Cut = Out.size() - qMax<qsizetype>(1, (Out.toUtf8().size() - MAX_LOG_LINE_BYTES) / 3);
    // A low surrogate at the cut means that its high half would be left alone at the end, so the
    // whole pair is dropped.
    if (Cut > 0 && Out[Cut].isLowSurrogate()) Cut--;
    Out.truncate(Cut);
  }
  return Out;
}

QString _Quoted(const QString& Text) {
  return QLatin1Char('"') + Text + QLatin1Char('"');
}

} // namespace

//
// Path macros and references
//

QString CFileFinder::GetMacroValue(const QString& Macro) {
  for (const MACRO& m : MACROS) {
    if (Macro == QLatin1String(m.sName)) return m.pfValue();
  }
  return QString();
}

// Replacement runs once through the table, so a macro inside an inserted value is expanded only if
// its row comes later. A macro without a value is replaced by nothing, and unknown ones stay in
// the text.
QString CFileFinder::ExpandMacros(const QString& Text) {
  if (!Text.contains('$')) return Text;
  QString Out = Text;
  for (const MACRO& m : MACROS)
    Out.replace(QLatin1String(m.sName), m.pfValue(), Qt::CaseInsensitive);
  return Out;
}

// References are sought in the unchanged Text and replaced in Out, so an inserted value is not
// itself scanned for new references. One without a value stays as written.
QString CFileFinder::ExpandEnvVars(const QString& Text) {
  QString Out = Text;
  for (int Pos = 0;;) {
    const QString Ref = APP_FindEnvVarRef(Text, Pos);
    if (Ref.isEmpty()) break;
    const QString Value = APP_GetEnvVarValue(Ref);
    if (!Value.isEmpty()) {
      Out.replace(Ref, Value);
    } else {
      // This counts on Pos having been left just past the reference: "%A%" at index 0 ends at 3,
      // and 3 - 3 + 1 = 1 resumes the search right after the opening "%".
      Pos = Pos - (int)Ref.size() + 1; // the closing "%" may open the next reference
    }
  }
  return Out;
}

// Macros go first, so a reference that comes in with a macro's value is expanded too; a macro
// inside a variable's value is not.
QString CFileFinder::ExpandPath(const QString& Text) {
  return ExpandEnvVars(ExpandMacros(Text));
}

// Reverse of macro expansion for a single macro. An unchanged result from StripBaseDir is taken to
// mean that Path lies outside the macro's folder, and Path is then returned as it came.
QString CFileFinder::CollapsePath(const QString& Path, const QString& Macro) {
  const QString Value = GetMacroValue(Macro);
  if (Value.isEmpty()) return Path; // an empty folder would match the current one
  const QString Rest = YFile::StripBaseDir(Path, YFile::CleanPath(Value));
  return Rest != Path ? Macro + '/' + Rest : Path;
}

void CFileFinder::SetSrcRecordPathFunc(SRC_RECORD_PATH_FUNC* pfPath) {
  g_pfSrcRecordPath = pfPath;
}

QString CFileFinder::GetSrcRecordPath(U32 FileNo) {
  return g_pfSrcRecordPath != nullptr ? g_pfSrcRecordPath(FileNo) : QString();
}

//
// Configuration
//

CFileFinder* CFileFinder::GetInstance() {
  static CFileFinder* s_pFinder = new CFileFinder(); // lives until the program ends
  return s_pFinder;
}

CFileFinder::CFileFinder() : QObject(nullptr) {
  Reset();
  m_DelayTimer = new CTimer(this);
  m_DelayTimer->setInterval(DELAY_MS);
  m_DelayTimer->setSingleShot(true);
  connect(m_DelayTimer, SIGNAL(timeout()), this, SLOT(OnDelayTimerTimeout()));
}

CFileFinder::~CFileFinder() = default;

// Runs in the constructor before m_DelayTimer exists, so neither this method nor ClearResults may
// touch the timer.
void CFileFinder::Reset() {
  m_RootPaths.clear();
  m_Aliases.clear();
  m_PathSubstitutes.clear();
  m_SearchPaths.clear();
  m_ReportedPaths.clear();
  m_FoundInProjectDir = false;
  m_ReportResults = true;
  ClearResults();
}

// Called whenever a path, alias or substitute is added, because earlier results may no longer
// hold. m_ReportedPaths is kept, so a configuration change does not log the same requests again;
// only Reset clears it.
void CFileFinder::ClearResults() {
  m_UnresolvedSrcFiles.clear();
  m_ResolvedSrcFiles.clear();
}

void CFileFinder::AddRootPath(const QString& Path) {
  QString Dir = YFile::CleanPath(ExpandPath(Path));
  // The drive letter is tested separately because QDir treats "C:/x" as relative on systems other
  // than Windows.
  if (YFile::GetDriveLetter(Dir).isEmpty() && QDir::isRelativePath(Dir)) {
    // A relative root is tried against the roots added before it, so the order of calls matters.
    // If nothing exists there, it is stored as a relative path.
    const QString Resolved = ResolveRelativePath(Dir, false);
    if (!Resolved.isEmpty()) Dir = Resolved;
  }
  m_RootPaths.append(Dir);
  ClearResults();
}

void CFileFinder::AddSearchPath(const QString& Path) {
  m_SearchPaths.append(YFile::CleanPath(ExpandPath(Path)));
  ClearResults();
}

void CFileFinder::AddFileAlias(const QString& Alias, const QString& Path) {
  m_Aliases.insert(ExpandPath(Alias), YFile::CleanPath(ExpandPath(Path)));
  ClearResults();
}

void CFileFinder::AddPathSubstitute(const QString& Path, const QString& Substitute) {
  m_PathSubstitutes.insert(YFile::NormalizeSlashes(ExpandPath(Path)),
                           YFile::NormalizeSlashes(ExpandPath(Substitute)));
  ClearResults();
}

//
// Resolution
//

QString CFileFinder::ApplyPathSubstitutes(const QString& Path) const {
  if (m_PathSubstitutes.isEmpty() || !YFile::IsSourceFile(Path)) return Path;
  QString Out = YFile::NormalizeSlashes(Path);
  bool Changed = false;
  for (auto It = m_PathSubstitutes.constBegin(); It != m_PathSubstitutes.constEnd(); ++It) {
    // An empty key is contained in every string, and replacing it would insert the substitute
    // between all characters.
    if (It.key().isEmpty() || !Out.contains(It.key(), Qt::CaseInsensitive)) continue;
    Out.replace(It.key(), It.value(), Qt::CaseInsensitive); // the key as found, in any case
    Changed = true;
  }
  return Changed ? YFile::NormalizeSlashes(Out) : Path;
}

// A linear scan, since a keyed lookup would not ignore case. Both the raw and the cleaned spelling
// are compared, so "./a.c" can match an alias given as "a.c".
QString CFileFinder::ApplyFileAliases(const QString& Path) const {
  const QString Clean = YFile::CleanPath(Path);
  for (auto It = m_Aliases.constBegin(); It != m_Aliases.constEnd(); ++It) {
    if (It.key().compare(Path, Qt::CaseInsensitive) == 0 ||
        YFile::CleanPath(It.key()).compare(Clean, Qt::CaseInsensitive) == 0)
      return It.value();
  }
  return Path;
}

// Values were cleaned when the alias was added, so Path must have the same clean form to match;
// only letter case is ignored.
QString CFileFinder::GetAliasSource(const QString& Path) const {
  for (auto It = m_Aliases.constBegin(); It != m_Aliases.constEnd(); ++It) {
    if (It.value().compare(Path, Qt::CaseInsensitive) == 0) return It.key();
  }
  return Path;
}

QString CFileFinder::_TryInDir(const QString& Dir, const QString& Path) const {
  // Joining an empty folder would give "/" plus the path and so look in the file system's root.
  if (Dir.isEmpty()) return QString();
  const QString Joined = _Join(Dir, Path);
  return YFile::PathExists(Joined) ? QDir::cleanPath(Joined) : QString();
}

// Tries the root paths in the order added, then the project folder, the executable's folder, the
// program file's folder and, unless skipped, the current folder. Folders count as hits too, which
// lets AddRootPath and _SearchInDirs resolve folders with it. An empty result means nothing was
// found.
QString CFileFinder::ResolveRelativePath(const QString& Path, bool SkipCurrentDir) {
  for (const QString& Root : m_RootPaths) {
    const QString Found = _TryInDir(Root, Path);
    if (!Found.isEmpty()) return Found;
  }
  QString Found = _TryInDir(APP_GetProjectDir(), Path);
  if (!Found.isEmpty()) {
    // _RecordResult reads this to keep quiet about files found in the project folder, and FindFile
    // clears it after each recorded lookup.
    m_FoundInProjectDir = true;
    return Found;
  }
  Found = _TryInDir(APP_GetExeDir(), Path);
  if (Found.isEmpty()) Found = _TryInDir(_FolderOf(APP_GetProgramFilePath()), Path);
  if (Found.isEmpty() && !SkipCurrentDir) Found = _TryInDir(APP_GetCurrentDir(), Path);
  return Found;
}

QString CFileFinder::_SearchInDirs(const QString& Name, const QStringList& Dirs, bool IgnoreCase) {
  // Dir is a copy because a relative folder is replaced by its resolved form below; one that
  // cannot be resolved is used as it stands.
  for (QString Dir : Dirs) {
    if (Dir.isEmpty()) continue;
    if (QDir::isRelativePath(Dir)) {
      const QString Absolute = ResolveRelativePath(Dir, false);
      if (!Absolute.isEmpty()) Dir = Absolute;
    }
    if (IgnoreCase) {
      // Listing the folder finds a name in another letter case even on a case-sensitive file
      // system, and the result carries the spelling on disk.
      for (const QString& Entry : QDir(Dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (Entry.compare(Name, Qt::CaseInsensitive) == 0)
          return QDir::cleanPath(_Join(Dir, Entry));
      }
    } else {
      const QString Path = QDir::cleanPath(_Join(Dir, Name));
      if (YFile::FileExists(Path)) return Path;
    }
  }
  return QString();
}

QString CFileFinder::_FindSourceFile(const QString& Candidate) const {
  // ResolveRelativePath is not const because it may set m_FoundInProjectDir.
  CFileFinder* pSelf = const_cast<CFileFinder*>(this);
  // Absolute paths have nothing to resolve here; the empty result sends FindFile on to search the
  // folders by file name.
  if (!YFile::IsRelativePath(Candidate)) return QString();
  QString Taken;
  // The first non-empty answer wins: the hook's path, then the root and standard folders, then the
  // path from the ELF data. None is checked here for being a file, so FindFile tests the result
  // and falls back to the search folders.
  if (YFile::HasFileName(Candidate) && g_pfSrcRecordPath != nullptr) {
    const U32 FileNo = ELF_GetSrcFileNo(Candidate);
    if (FileNo != SRCLOC_NO_FILE) Taken = g_pfSrcRecordPath(FileNo);
  }
  if (Taken.isEmpty()) Taken = pSelf->ResolveRelativePath(Candidate, true);
  if (Taken.isEmpty()) {
    const U32 FileNo = ELF_GetSrcFileNo(Candidate);
    if (FileNo != SRCLOC_NO_FILE) Taken = ELF_GetSrcFilePath(FileNo);
  }
  return Taken.isEmpty() ? Candidate : Taken;
}

// Kind must be below KIND_SOURCE, which has no row in KINDS. The fallback search uses the file
// name alone, so any folders in the request are ignored there.
QString CFileFinder::_FindOtherFile(const QString& Candidate, int Kind) {
  QString Path = Candidate;
  if (YFile::IsRelativePath(Path)) {
    const QString Resolved = ResolveRelativePath(Path, true);
    if (!Resolved.isEmpty()) Path = Resolved;
  }
  if (YFile::FileExists(Path)) return Path;
  return _SearchInDirs(YFile::GetFileName(Path), _KindDirs(Kind, m_SearchPaths),
                       KINDS[Kind].IgnoreCase);
}

// Returns Path itself both when it exists and when nothing was found, so callers must test the
// result for existence to tell the two apart. An existing Path returns before any alias,
// substitute or record applies.
QString CFileFinder::FindFile(const QString& Path, bool ReportMissing) {
  if (Path.isEmpty() || YFile::FileExists(Path)) return Path;
  // Substitutes run before aliases, so an alias must name the path as it looks after substitution.
  // ExpandPath comes last and also expands what these two put in.
  QString Working = ExpandPath(ApplyFileAliases(ApplyPathSubstitutes(Path)));
  const QString Candidate = YFile::CleanPath(Working);
  if (YFile::FileExists(Candidate)) {
    Working = Candidate;
  } else {
    const int Kind = _KindOf(Candidate);
    if (Kind == KIND_SOURCE) {
      Working = _FindSourceFile(Candidate);
      if (!YFile::FileExists(Working))
        Working = _SearchInDirs(YFile::GetFileName(Candidate), m_SearchPaths, false);
    } else if (Kind == KIND_REGISTERS) {
      // Both extensions are tried whichever was asked for, with ".svd" first: a request for
      // "Chip.xml" yields "Chip.svd" if that can be found. The kind's patterns guarantee a dot.
      const qsizetype Dot = Candidate.lastIndexOf('.');
      Working = _FindOtherFile(Candidate.left(Dot) + ".svd", Kind);
      if (Working.isEmpty()) Working = _FindOtherFile(Candidate.left(Dot) + ".xml", Kind);
    } else {
      Working = _FindOtherFile(Candidate, Kind);
    }
  }
  _RecordResult(Path, Working, ReportMissing);
  m_FoundInProjectDir = false;
  return Working.isEmpty() ? Path : Working;
}

// Tries the name as given, then with the platform's or script's extension: with "dll", "Plugin.so"
// becomes "Plugin.dll" and "Plugin" becomes "Plugin.dll". The extension also steers the second
// search, since _KindOf picks the folders by it.
QString CFileFinder::_FindWithExtension(const QString& Path, const QString& Extension) {
  if (Path.isEmpty() || YFile::FileExists(Path)) return Path;
  const QString Found = FindFile(Path, false);
  if (YFile::FileExists(Found)) return Found;
  const qsizetype Dot = Found.lastIndexOf('.');
  return FindFile((Dot < 0 ? Found : Found.left(Dot)) + '.' + Extension, true);
}

QString CFileFinder::FindLibFile(const QString& Path) {
  return _FindWithExtension(Path, YFile::DllExtension());
}

QString CFileFinder::FindScriptFile(const QString& Path) {
  return _FindWithExtension(Path, YFile::ScriptExtension());
}

void CFileFinder::_RecordResult(const QString& Requested, const QString& Resolved,
                                bool ReportMissing) {
  const bool Found = !Resolved.isEmpty() && YFile::FileExists(Resolved);
  // Source files are counted and signalled instead of logged. The resolved set holds found paths,
  // so two requests leading to one file add one entry; the unresolved set holds the paths as
  // requested.
  if (YFile::IsSourceFile(Requested)) {
    if (Found) {
      m_ResolvedSrcFiles.insert(Resolved);
      emit SrcFilePathResolved(Requested, Resolved);
    } else {
      m_UnresolvedSrcFiles.insert(Requested);
    }
    m_DelayTimer->start();
    return;
  }
  // A file at the requested place or in the project folder is no surprise and needs no message.
  if (Found && (Resolved == Requested || m_FoundInProjectDir)) return;
  const bool Report = !m_ReportedPaths.contains(Requested) && m_ReportResults;
  if (Found && Report) {
    const QString Rest = _Quoted(Requested) + " was found at " + _Quoted(Resolved);
    if (YFile::HasFileName(Requested)) {
      LOG_Info(_FitLogLine("File name resolved: " + Rest));
    } else if (ExpandMacros(Requested).compare(Resolved, Qt::CaseInsensitive) == 0) {
      LOG_Info(_FitLogLine("File path resolved: " + Rest));
    } else {
      LOG_Warning(_FitLogLine("File path resolved: " + Rest));
    }
  } else if (!Found && Report && ReportMissing) {
    LOG_Error(_FitLogLine("File not found: " + Requested));
  }
  m_ReportedPaths.insert(Requested, true);
}

void CFileFinder::OnDelayTimerTimeout() {
  const int NotFound = GetNumSrcFilesNotFound(), Resolved = GetNumSrcFilesResolved();
  // Only the numbers are compared, so a burst of lookups that leaves both counts as they were
  // sends no signal.
  if (NotFound != g_NumNotFoundSeen || Resolved != g_NumResolvedSeen) emit SrcFileResStatsChanged();
  g_NumNotFoundSeen = NotFound;
  g_NumResolvedSeen = Resolved;
}

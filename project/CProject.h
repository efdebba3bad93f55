// CProject: the current debug project. The project's settings are commands in the project
// script, whose text, file path and interpreter the project-script host owns; the project keeps
// what the script does not: the program file with its time, the SVD files, the core plug-in
// file, the diagnostics noted while the project was set up, the messages already reported for
// it and its three flags. Its signals announce every step of a project's life to the main
// window and the debug windows; opening a file is deferred until no script function runs.
//
// One object per process, created by the first GetInstance and never destroyed. It installs
// the core's project services (the OnError hook, the core plug-in file) when it is created.
//
// GUI thread only.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

#include "core/types.h"

class QTimer;
enum MSG_ID : I32;
struct CMD_LINE_PARAS;
struct CORE_SCRIPT_FUNC_PARAS;

template <typename> class CProjectTest; // white-box access, specialised by each test file

class CProject : public QObject {
  Q_OBJECT
  template <typename>
  friend class CProjectTest; // white-box tests set the state (one specialisation per file)
public:
  enum : I32 { OPEN_DELAY_MS = 10 }; // from an open request to the open, at the earliest

  // The project, created on the first call.
  static CProject* GetInstance();

  //
  // Files
  //

  // The project file path and its folder; empty for a project without file.
  QString GetFilePath() const;
  QString GetFileDir() const;
  // The same folder, under the name the source viewer uses.
  QString GetDir() const { return GetFileDir(); }
  // The per-user file of a project file: the path up to and including the last "." of its
  // file name, then "ydebug.user". Empty when the file name has no ".".
  static QString GetUserFilePath(const QString& ProjectFilePath);
  // The probe settings file beside the project file: "ydebug" replaced by "yelkin" in the file
  // name only; the path when it names a virtual or an existing regular file, else empty.
  QString GetProbeSettingsFilePath() const;

  //
  // Opening, closing, creating
  //

  // The tail of an open request: announces the path, queues it and starts the open timer.
  void QueueOpen(const QString& Path);
  // The paths waiting to be opened, oldest first.
  const std::vector<QString>& GetOpenQueue() const { return _OpenQueue; }
  // Opens a project file now; the open timer's work.
  void Open(const QString& Path);
  // Closes the current project: its file, program file, SVD files and core plug-in file go,
  // the file finder is reset; the project stays "loaded" as an empty project.
  void Close();
  // Loads a new project script built from the core parameters (may be null) and the command
  // lines; 0 on success, the load's negative result otherwise. The caller then runs the hook
  // OnProjectLoad.
  I32 CreateFromText(CORE_SCRIPT_FUNC_PARAS* pParas, const QStringList& Commands);

  // A project is being opened or created: from the start of Open (or BeginOpening) until its
  // hooks have run. Another open requested meanwhile (from one of its hook functions, say) is
  // refused: a project that opens itself, or two that open each other, would never finish.
  bool IsOpening() const { return _OpenDepth > 0; }
  void BeginOpening() { _OpenDepth++; }
  void EndOpening() { _OpenDepth--; }
  // While a project is being opened: logs the error line naming Path and gives true.
  bool RefuseNestedOpen(const QString& Path);

  bool IsLoaded() const { return _Loaded; }
  bool IsModified() const { return _Modified; }
  bool IsCreatedFromCmdLine() const { return _CreatedFromCmdLine; }
  void SetCreatedFromCmdLine(bool OnOff) { _CreatedFromCmdLine = OnOff; }

  //
  // Settings from the command line and into the project file (CProject_cmdline.cpp)
  //

  // The project command lines of the command-line record, in the order device, host
  // interface, target interface, speed, probe script, JTAG configuration, program file; only
  // the options given. With Required, a missing device, host interface or target interface
  // logs the error and gives false (and no lines).
  static bool BuildFromCmdLine(CMD_LINE_PARAS Paras, QStringList& Lines, bool Required);
  // Appends the call text of the command (by name) with one argument, or two when Arg2 is not
  // a null text; nothing when Arg1 is empty. The command's stored arguments are cleared.
  static void AppendCommand(const QString& Command, const QString& Arg1, const QString& Arg2,
                            QStringList& Lines);
  // "a,b" gives Project.SetJTAGConfig with a and b; any other number of parts nothing.
  static void AppendJtagConfigCommand(const QString& Text, QStringList& Lines);
  // Project.AddSvdFile with the CPU register description file of the device's core (a leading
  // installation folder written "$(InstallDir)"); nothing for an unknown device or a core
  // without a file.
  static void AppendCpuRegisterFileCommand(const QString& Device, QStringList& Lines);
  // The project text's Project.AddSvdFile lines that name a file of the installation's CPU
  // folder, each once, in text order.
  static QStringList GetCpuSvdCommandLines(const QString& Text);
  // The keys of the command line's update: the command names of the lines but
  // Project.AddSvdFile, then, when the lines bring a register file line, the text's CPU-folder
  // SVD lines, so a user's own SVD line stays and no update drops the CPU line unreplaced.
  static QStringList GetCmdLineUpdateKeys(const QStringList& Lines, const QString& Text);
  // The command line's update of an existing project file: its settings lines replace those of
  // the same commands (SVD files are added) in the file Paras.sProjectFile, which is loaded for
  // the edit and left without a loaded path. The PROJEDIT_RESULT; PROJEDIT_OK without lines.
  I32 UpdateFileFromCmdLine(const CMD_LINE_PARAS& Paras);

  //
  // Settings into the project file (CProject_save.cpp)
  //
  // Each writer removes the lines its keys match from OnProjectLoad and puts the new lines into
  // their sections (PROJEDIT_WriteSettings); all give the PROJEDIT_RESULT. Only a success logs
  // the writer's message and emits Saved with the project file path.

  // The dialogs' lines with their key lists; the memory map's lines are appended to their
  // section, the others put first.
  I32 SaveProbeSettings(const QStringList& Lines);
  I32 SaveTraceSettings(const QStringList& Lines);
  I32 SaveMemoryMapSettings(const QStringList& Lines);
  // The system variables dialog's variables that differ from their defaults.
  I32 SaveSystemSettings();
  // One variable's line (PROJEDIT_WriteSysVar); Saved without a message.
  I32 SaveSysVar(I32 Id, I64 Value);
  // Writes the lines at the front of their sections after removing the lines that match the
  // keys; on success logs "Project settings were written to the project file" and emits Saved.
  I32 WriteSettingsLines(const QStringList& Lines, const QStringList& Keys, bool RegExp,
                         const QString& Path);
  // WriteSettingsLines with the lines' command names as keys.
  I32 WriteCommands(const QStringList& Lines, const QString& Path);
  // Removes the lines of the lines' commands; on success emits Saved with Path, no message.
  I32 RemoveCommands(const QStringList& Lines, const QString& Path);
  // The command names of the lines, in order; lines that name no command of the action table
  // give none, so that a key is never the user's text.
  static QStringList GetCommandNames(const QStringList& Lines);
  // Whether the command name stands in OnProjectLoad of the project file on disk (comments
  // included).
  static bool IsCommandInOnProjectLoad(const QString& Name);

  //
  // Saving (CProject_save.cpp)
  //

  // Results of SaveAs.
  enum : I32 {
    SAVE_OK = 0,
    SAVE_WRITE_FAILED = -1,    // the file was not written; the previous path is back
    SAVE_SETTINGS_FAILED = -2, // saved, but settings lines could not be written into it
  };
  // Writes the project to Path, which becomes the project file path: a project created from
  // the command line merges its options into the existing file there; a project without text
  // gets a new one of its settings; otherwise the loaded text (the old file's text when another
  // file is written) is written, with the program file's lines added for a project never saved
  // before. Clears the modified flag unless it fails.
  I32 SaveAs(const QString& Path);
  // The save dialog "Save Project As..." at the project file or the home folder; a null text
  // when cancelled.
  static QString AskSaveAsPath();
  // Command lines of the connection settings, the SVD files and the program file (with its
  // folder as path substitute), or of the program file only. A value that a project line cannot
  // hold is reported and its line left out.
  QStringList BuildSettingsCommands(bool ProgramFileOnly);

  //
  // Load diagnostics (CProject_diag.cpp)
  //

  // The Zintra kernel's global state variable, whose symbol tells that a program uses it.
  static const char* const ZINTRA_STATE_SYMBOL;

  // What the main window knows of the windows and plug-ins above this layer; uninstalled (null)
  // they answer "no file", "no groups" and "no awareness".
  using CPU_REG_FILE_FUNC = std::function<QString(U64 CoreId)>; // CPU register description
  using HAS_FUNC = std::function<bool()>;
  void SetCpuRegisterFuncs(CPU_REG_FILE_FUNC pfFile, HAS_FUNC pfHasGroups);
  // An RTOS plug-in (native or script) is loaded.
  void SetRtosAwarenessFunc(HAS_FUNC pfHasAwareness);

  // Appends the current diagnostics (catalogue id and argument), in check order; their count.
  I32 CollectLoadDiagnostics(QList<I32>* pIds, QStringList* pArgs) const;
  // Whether the checks find anything to report.
  bool HasLoadDiagnostics() const;
  // The catalogue entry formatted with the argument (as data), and its flags; an empty text
  // and the flags untouched for an unknown id.
  static QString FormatDiagnostic(I32 Id, const QString& Arg, U32* pFlags);
  // Logs each diagnostic not yet reported for this project; the number logged.
  I32 LogLoadDiagnostics();
  // The script's last error as a one-element list; empty without one.
  static QStringList GetScriptErrors();
  // Commands of OnProjectLoad given more than once (comments aside, commands that may repeat
  // aside), each name once, in the order of their second occurrence.
  static QStringList FindRepeatedCommands();
  // The same over a project text (CProject_repeat.cpp, which needs no project object).
  static QStringList FindRepeatedCommandsIn(const QString& Text);
  // The dialog "Project Load Diagnostics" with the collected diagnostics and the command of the
  // button chosen: its result, 0 when it could not be shown.
  static int ShowLoadDiagnostics(const QList<I32>& aIds, const QStringList& aArgs);
  // After a project's creation or open: 0 without diagnostics; else logs them and, with
  // ShowDialog and the preference set, shows them: 1 to go on, -1 when the dialog chose a
  // command that replaces the open (Edit Project File, Reload Project).
  int CheckAfterLoad(bool ShowDialog);

  //
  // What the script does not keep
  //

  QString GetProgramFile() const { return _ProgramFile; }
  // Stores the path and the file's last-modified time (invalid when it does not exist).
  void SetProgramFile(const QString& Path);
  QDateTime GetProgramFileTime() const { return _ProgramFileTime; }

  QStringList GetSvdFiles() const { return _SvdFiles; }
  // Appends a non-empty path and re-initialises the register windows; an empty path does
  // nothing.
  void AddSvdFile(const QString& Path);
  // Empties the list and clears the register windows.
  void ClearSvdFiles();
  // What the register windows do when the SVD file list changes; the main window, which owns
  // the register windows, installs both (null: none).
  void SetRegisterWindowFuncs(std::function<void()> pfInitAll, std::function<void()> pfClearAll);

  QString GetCorePluginFile() const { return _CorePluginFile; }
  void SetCorePluginFile(const QString& Path) { _CorePluginFile = Path; }

  // A catalogue message id with its argument, noted while the project is set up.
  void AddPendingDiagnostic(I32 MsgId, const QString& Arg);
  const QList<I32>& GetPendingDiagnosticCodes() const { return _PendingDiagCodes; }
  const QStringList& GetPendingDiagnosticArgs() const { return _PendingDiagArgs; }

  //
  // Reports and the error hook
  //

  // Logs a message about the project with the severity (MSG_INFO, MSG_WARNING or MSG_ERROR)
  // unless the same text, ignoring case, was reported for this project already; true when it
  // was logged.
  bool ReportOnce(const QString& Text, U32 Severity);
  // Logs the script's failure (message 86 with the host's error text) once per project; true
  // when it was logged.
  bool ReportScriptFailure();
  // Forgets the texts reported so far, so that they are reported again.
  void ForgetReports() { _ReportedMessages.clear(); }
  // Runs the script's OnError hook with the arguments; the call's result code. A script that
  // failed in it is reported.
  I32 RunErrorHook(const QList<QVariant>& Args, I64* pResult);

signals:
  // The order of the signals is part of the interface: receivers are wired by index.
  void ModifiedChanged(bool Modified);
  void Saved(QString FilePath);
  void AboutToOpen(QString FilePath);
  void AboutToClose(QString FilePath);
  void Opened(QString FilePath);
  void Closed(QString FilePath);

public slots:
  // Serves the oldest queued path once no script function runs; re-arms the timer while
  // one does, or while more paths wait.
  void OnOpenTimeout();

private:
  CProject();
  // AppendCpuRegisterFileCommand once the project object exists; null where only the command
  // lines are built (the fuzz build has neither the object nor the file finder).
  static void (*_pfAppendCpuRegisterFile)(const QString& Device, QStringList& Lines);
  void _SetModified(bool Modified);
  void _EmitModifiedUnlessBlocked(bool Modified);
  // A settings writer's result: a success logs the writer's message and emits Saved.
  I32 _AnnounceWrite(I32 Result, MSG_ID Written);

  QTimer* _pOpenTimer;                      // single shot, OPEN_DELAY_MS; runs OnOpenTimeout
  int _OpenDepth = 0;                       // opens and creations under way
  bool _Loaded = false;                     // a project is in place
  bool _Modified = false;                   // settings that are in no project file yet
  bool _CreatedFromCmdLine = false;         // created from command-line arguments
  std::vector<QString> _OpenQueue;          // project files waiting to be opened, oldest first
  QStringList _SvdFiles;                    // SVD file paths as given, in the order given
  QString _ProgramFile;                     // program file path; empty when none
  QString _CorePluginFile;                  // core support plug-in path; empty when none
  QDateTime _ProgramFileTime;               // last-modified time of the program file
  QList<I32> _PendingDiagCodes;             // catalogue ids noted while setting up
  QStringList _PendingDiagArgs;             // one argument per pending code, same index
  QSet<QString> _ReportedMessages;          // lower-cased texts reported for this project
  std::function<void()> _pfInitRegWindows;  // re-initialise every register window; may be null
  std::function<void()> _pfClearRegWindows; // clear every register window; may be null
  CPU_REG_FILE_FUNC _pfCpuRegFile;          // the core's CPU register file; may be null
  HAS_FUNC _pfHasCpuRegGroups;              // CPU register groups are loaded; may be null
  HAS_FUNC _pfHasRtosAwareness;             // an RTOS plug-in is loaded; may be null
};

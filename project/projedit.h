// PROJEDIT_: edits of the settings lines inside the project script's OnProjectLoad function.
// The function body has two sections, each opened by a marker comment of new project files:
// the dialog-generated settings (probe, trace, memory map and a few listed commands) and the
// user settings (everything else). A write removes the lines that match its keys, puts the new
// lines into their sections, reloads the project script and writes the project file.
//
// The editing needs no window library: the warning box of a failed write is installed by the
// project object (PROJEDIT_SetWarningBox), so that the editor alone also links without widgets.
//
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "core/types.h"

// Results of PROJEDIT_WriteSettings and the writers built on it.
enum PROJEDIT_RESULT : I32 {
  PROJEDIT_OK = 0,            // written, or nothing to change
  PROJEDIT_NO_TEXT = -1,      // no project text loaded
  PROJEDIT_WRITE_FAILED = -2, // the project file could not be written
  PROJEDIT_NO_FUNCTION = -3,  // the text has no OnProjectLoad definition to insert into
  PROJEDIT_CHECK_FAILED = -4, // the edited text would not load; nothing was written
  PROJEDIT_BAD_VALUE = -5,    // a value or line the project language cannot hold; nothing written
};

// The keys of the lines each settings dialog owns: command names, and for system variables
// patterns (PROJEDIT_GetSysVarPattern), matched as regular expressions.
QStringList PROJEDIT_GetProbeSettingKeys();
QStringList PROJEDIT_GetTraceSettingKeys();
// For each variable of the system variables dialog: its pattern, then the command bound to it.
QStringList PROJEDIT_GetSystemSettingKeys();
QStringList PROJEDIT_GetMemoryMapSettingKeys();
// "Edit.SysVar.*<name>": matches every Edit.SysVar line naming the variable; empty for an id
// outside 0..117.
QString PROJEDIT_GetSysVarPattern(I32 Id);
// The Edit.SysVar line (Edit.Preference from id 42 on) of one variable at the front of the user
// section, or no line when Value is the variable's default; the variable's old lines go. Ids
// outside 0..117 write nothing.
I32 PROJEDIT_WriteSysVar(const QString& Path, I32 Id, I64 Value);
// The lines of the system variables dialog's variables that differ from their defaults, in
// the dialog's order; *pResult PROJEDIT_BAD_VALUE (reported) when a text value cannot be
// written, then no lines.
QStringList PROJEDIT_GetSystemSettingLines(I32* pResult = nullptr);
// The lines of Text that name Project.AddSvdFile, trimmed.
QStringList PROJEDIT_GetSvdFileLines(const QString& Text);
// Whether a value text can stand between double quotes in a project file (no quote, no line
// break); otherwise reports that Setting could not be saved and gives false.
bool PROJEDIT_CheckValueText(const QString& Setting, const QString& Value);

// The bounds of OnProjectLoad's body in Text: *pStart just after the line feed that follows its
// opening brace (just after the brace when the body closes on that line), *pEnd at its closing
// brace. Only the definition counts: the name in a comment, a string or a prototype does not.
// 0, or -1 (logged to the log file) when not found.
I32 PROJEDIT_FindProjectLoadBody(const QString& Text, qsizetype* pStart, qsizetype* pEnd);
// Removes every body line whose trimmed text contains a key: a case-sensitive plain substring,
// or with RegExp a case-sensitive regular expression. False when the body was not found.
bool PROJEDIT_RemoveLines(QString& Text, const QStringList& Keys, bool RegExp);
// Sorts new lines by the section they belong to, keeping their order.
void PROJEDIT_SplitBySection(const QStringList& Lines, QStringList* pDialogLines,
                             QStringList* pUserLines);
// Puts the lines before (AtFront) or after the existing lines of a section and indents the
// section's lines by two blanks. A missing marker makes the whole body the section; false (after
// the warning) when the body is missing.
bool PROJEDIT_InsertLines(QString& Text, bool AtFront, bool DialogSection,
                          const QStringList& Lines);
// The whole edit on the loaded project text: remove by the keys, insert the new lines into
// their sections. A new line with a line break or an odd number of double quotes is refused
// (PROJEDIT_BAD_VALUE), and so is a text without OnProjectLoad to insert into
// (PROJEDIT_NO_FUNCTION), both reported. A changed text that would not load is refused with
// its error; otherwise it
// replaces the file at Path when that file exists (CR LF line ends, through a temporary file
// renamed over it) and is loaded as project script (unless a script function runs). Without a
// loaded text, the report says why: the file's parse error with its line and column.
I32 PROJEDIT_WriteSettings(const QString& Path, bool AtFront, const QStringList& Lines,
                           const QStringList& Keys, bool RegExp);
// The project warning box "Project settings could not be saved: <reason>" and the error line;
// the error line alone while no box is installed.
void PROJEDIT_ReportWriteError(const QString& Reason);
// The box PROJEDIT_ReportWriteError shows (ShowProjectSaveError); null: none.
using PROJEDIT_WARNING_BOX = int (*)(const QString& Reason);
void PROJEDIT_SetWarningBox(PROJEDIT_WARNING_BOX pfShow);

// Internals of the message box for white-box tests: the prompt table, the entry packing and
// the clock of time-limited entries.
#pragma once

#include <QDialogButtonBox>
#include <QString>
#include <QStringList>

#include "core/types.h"

// The settings group of the remembered answers.
extern const QStringList MSGBOX_TIMEOUTS_GROUP; // {"AppData", "MessageTimeouts"}

// Milliseconds since the epoch; tests install their own.
typedef I64 MSGBOX_CLOCK_FUNC();
void MSGBOX_SetClock(MSGBOX_CLOCK_FUNC* pfClock); // null: the system clock
I64 MSGBOX_Now();

// Stored values. For-ever entries: low 32 bits 0xFFFFFFFF (mode -1) or 0xFFFFFFFE (mode -2),
// plus MSGBOX_ENTRY_NO for a remembered No. Time-limited entries: the expiry time shifted left
// by 2 with the No flag in bit 0; bit 1 stays clear, so their low 32 bits never read as a
// for-ever entry (both for-ever patterns have bit 1 set).
constexpr U64 MSGBOX_ENTRY_FOREVER_1 = 0xFFFFFFFFull; // for ever, mode -1
constexpr U64 MSGBOX_ENTRY_FOREVER_2 = 0xFFFFFFFEull; // for ever, mode -2
constexpr U64 MSGBOX_ENTRY_NO = 0x100000000ull;       // added for a remembered No
U64 MSGBOX_PackTimed(I64 ExpiryMs, bool No);
// The entry key of a message text: its hash as an unsigned 32-bit decimal.
QString MSGBOX_GetKey(const QString& Text);
// The stored value of a message; 0 for none and for a value that is no number.
U64 MSGBOX_GetEntry(const QString& Text);

// The prompts: id, title, message, icon, buttons, mode, extended box, Yes and No texts of an
// extended box. A title of null is the application title. Placeholders in angle brackets
// (<filename>, <text>, ...) are filled by the prompt; one prompt may have several rows.
#define MSGBOX_YES_NO (QDialogButtonBox::Yes | QDialogButtonBox::No)
#define MSGBOX_YES_NO_CANCEL                                                                       \
  (QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel)
#define MSGBOX_YES_NO_ALWAYS                                                                       \
  (QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::RestoreDefaults)
#define MSGBOX_OK QDialogButtonBox::Ok
#define MSGBOX_SEMIHOST_FILEOP                                                                     \
  "The target application tries to <fileop>.\nThis is potentially insecure and could harm your "   \
  "host system.\n\nDo you want to perform this operation?"
// clang-format off
#define MSGBOX_PROMPT_LIST(X) \
  X(PROMPT_RESET_CODE_PROFILE, "Reset Code Profile", "Reset Execution Counters and Profiling Data?", "question-48.png", MSGBOX_YES_NO, -2, false, "", "") \
  X(PROMPT_CLEAR_SAMPLING_DATA, "Edit Data Sampling", "This action requires sampling data to be cleared. Continue?", "question-48.png", MSGBOX_YES_NO, -2, false, "", "") \
  X(PROMPT_RESET_ALL_DATA, "Reset Data", "Reset all trace and sampling data?", "question-48.png", MSGBOX_YES_NO, -2, false, "", "") \
  X(PROMPT_INST_CACHE_NOT_INITIALIZED, "Instruction Cache not Initialized", "The Yelkin firmware reports that its instruction cache is not initialized.\nThis is probably due to the fact that no program file was specified.\n\nAn uninitialized cache will lead to inaccuarate instruction trace data.\n\nPlease use command \"Debug.ReadIntoInstCache\" to initialize the cache manually.", "warning-48.png", MSGBOX_OK, -2, false, "", "") \
  X(PROMPT_SETTING_LOCKED, "<Setting>", "This setting cannot be edited while debugging", "info-48.png", MSGBOX_OK, 0, false, "", "") \
  X(PROMPT_RELOAD_PROGRAM_FILE, "Reload Program File", "The program file has been modified by another application.<br>Do you want to reload it?", "question-48.png", MSGBOX_YES_NO, -2, false, "", "") \
  X(PROMPT_STOP_DEBUGGING, "Stop Debugging", "Close this Session?", "control-power-red.png", MSGBOX_YES_NO, 0, false, "", "") \
  X(PROMPT_SOURCE_FILE_CHANGED, nullptr, "This source file has changed. It no longer matches the version of\n the file used to build the application beeing debugged.", "info-48.png", MSGBOX_OK, 0, false, "", "") \
  X(PROMPT_DOWNLOAD_PROGRAM, nullptr, "Program file opened. Download to target?", "question-48.png", MSGBOX_YES_NO, 0, false, "", "") \
  X(PROMPT_START_WITH_MODIFIED_SOURCES, nullptr, "Source files have been modified and might not match the files used to build the application.\nStart debugging?", "question-48.png", MSGBOX_YES_NO_ALWAYS, 0, true, "", "") \
  X(PROMPT_EDIT_DOCUMENT, nullptr, "You are about to edit this document. Note that edited documents might not match\nthe debug information until the application is recompiled and programmed.\nContinue editing?", "document-pencil-32.png", MSGBOX_YES_NO_ALWAYS, 0, true, "", "") \
  X(PROMPT_ABORT_ON_CONNECTION_LOST, "Target Connection Lost", "Failed to read target status. Abort Debug Session?", "control-power-red.png", MSGBOX_YES_NO, 0, false, "", "") \
  X(PROMPT_SAVE_PROJECT_CHANGES, "Save Project Changes?", "The current project was modified. Save changes?", "document-pencil-32.png", MSGBOX_YES_NO_CANCEL, 0, false, "", "") \
  X(PROMPT_RELOAD_PROJECT, "Project File Modified", "The current project file has been modified.\nDo you want to reload the project?", "document-pencil-32.png", MSGBOX_YES_NO, 0, false, "", "") \
  X(PROMPT_SAVE_DOCUMENT, "Save Document Changes?", "<filename> is modified. Save changes?", "document-pencil-32.png", MSGBOX_YES_NO_CANCEL, 0, false, "", "") \
  X(PROMPT_SAVE_MODIFIED_DOCUMENTS, "Save Document Changes?", "The following documents are modified:\n\n<names>\n\nSave all changes before closing?", "document-pencil-32.png", MSGBOX_YES_NO_CANCEL, 0, false, "", "") \
  X(PROMPT_CONFIRM_OVERWRITE, "Confirm Overwrite", "<filename> already exists.\nDo you want to replace it?", "warning-48.png", MSGBOX_YES_NO, 0, false, "", "") \
  X(PROMPT_RELOAD_DOCUMENT, "Confirm Overwrite", "<filename>\n\nThis document has been modified within Tavio.\n\nDo you want to reload it from disk?", "warning-48.png", MSGBOX_YES_NO, 0, false, "", "") \
  X(PROMPT_RELOAD_DOCUMENT_BOTH, "Confirm Overwrite", "<filename>\n\nThis document has been modified within Tavio and has also been modified externally.\n\nDo you want Tavio to reload this document?", "warning-48.png", MSGBOX_YES_NO, 0, false, "", "") \
  X(PROMPT_UTIL_ERROR, "Util.Error", "<text>", "exclamation-red.png", MSGBOX_OK, 0, false, "", "") \
  X(PROMPT_UTIL_ERROR_ASK_STOP, "Util.Error", "<text>\n\nStop the debug session?", "exclamation-red.png", MSGBOX_YES_NO, 0, false, "", "") \
  X(PROMPT_UTIL_ERROR_STOPPED, "Util.Error", "<text>\n\nDebug session stopped", "exclamation-red.png", MSGBOX_OK, 0, false, "", "") \
  X(PROMPT_PROJECT_SAVE_ERROR, "Project Warning", "Project settings could not be saved: <reason>", "document--exclamation.png", MSGBOX_OK, 0, false, "", "") \
  X(PROMPT_UNKNOWN_BREAK_SYMBOL, "Break at Symbol", "Symbol <name> is unknown. Program halts at first instruction.", "info-48.png", MSGBOX_OK, -2, false, "", "") \
  X(PROMPT_OPEN_FILE_AS, "File type unknown", "Open \"<filename>\" as source or executable/binary file?", "question-48.png", MSGBOX_YES_NO_CANCEL, 0, true, " Source File ", " Binary File ") \
  X(PROMPT_CLEAR, "<action>", "<text>", "broom.png", MSGBOX_YES_NO, -2, false, "", "") \
  X(PROMPT_DISABLE_SEMIHOSTING, "Application halt on semihosting trap", "<message>", "warning-48.png", MSGBOX_YES_NO, -2, true, "Disable Semihosting", "Continue") \
  X(PROMPT_SEMIHOST_FILE_OP, "Unsafe semihosting request", MSGBOX_SEMIHOST_FILEOP "\n\nFilename: <filename>", "warning-48.png", MSGBOX_YES_NO, -2, false, "", "") \
  X(PROMPT_SEMIHOST_FILE_OP_FROM_TO, "Unsafe semihosting request", MSGBOX_SEMIHOST_FILEOP "\n\nFrom:\t<from_filename>\nTo:  \t<to_filename>", "warning-48.png", MSGBOX_YES_NO, -2, false, "", "")
// clang-format on

#define MSGBOX_PROMPT_ENUMERATOR(Id, ...) Id,
enum MSGBOX_PROMPT_ID : int { MSGBOX_PROMPT_LIST(MSGBOX_PROMPT_ENUMERATOR) MSGBOX_PROMPT_COUNT };
#undef MSGBOX_PROMPT_ENUMERATOR

// One row of the prompt table.
struct MSGBOX_PROMPT {
  MSGBOX_PROMPT_ID Id;                       // equal to the row index
  const char* sTitle;                        // null: the application title
  const char* sMessage;                      // with placeholders
  const char* sIcon;                         // icon file name
  QDialogButtonBox::StandardButtons Buttons; // standard buttons
  int Mode;                                  // do-not-show-again mode
  bool Extended;                             // through ShowMessageBoxEx
  const char* sYesText;                      // extended: the Yes button's text, "" unchanged
  const char* sNoText;                       // extended: the No button's text, "" unchanged
};
const MSGBOX_PROMPT& MSGBOX_GetPrompt(MSGBOX_PROMPT_ID Id);

// The prompt's message with its placeholders filled from Values ("<name>" -> text) in one
// pass, the values HTML-escaped when the fixed wording is rich text; *pFormat receives the
// format of the wording.
QString MSGBOX_FillMessage(const QString& Template, const QStringList& Names,
                           const QStringList& Values, Qt::TextFormat* pFormat);

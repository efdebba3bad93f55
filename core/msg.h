// MSG_: the numbered message catalogue.
//
// 268 numbered printf-style messages, each with a name (MSG_ID), a severity and, for some,
// documentation texts. MSG_InitCatalogue formats every entry once at start into a
// ready-to-print format that carries the severity word and number; MSG_Format prints an entry.
#pragma once

#include "core/types.h"

// Flag word of every log line and catalogue message: severity, sinks and source.
enum MSG_FLAGS : U32 {
  MSG_INFO = 0x0001,        // severity info, log tag "[i]"
  MSG_WARNING = 0x0002,     // severity warning, log tag "[W]"
  MSG_ERROR = 0x0004,       // severity error, log tag "[E]"; runs the project's error hook
  MSG_TO_STDOUT = 0x0008,   // to standard output, when that sink is enabled
  MSG_TO_LOGFILE = 0x0010,  // to the log file, when one is set
  MSG_TO_CONSOLE = 0x0020,  // to the console window, once it exists
  MSG_TO_ALL = 0x0040,      // to all three sinks
  MSG_FROM_QT = 0x0080,     // from the Qt library's message handler
  MSG_SRC_ELF = 0x0100,     // source: ELF parser and DWARF reader, tag "ELF"
  MSG_SRC_PROBE = 0x0200,   // source: probe library, tag "YEL"
  MSG_SRC_SCRIPT = 0x0400,  // source: project or plug-in script, tag "SCR"
  MSG_SRC_GUI = 0x0800,     // source: GUI, tag "GUI"
  MSG_SRC_BACKEND = 0x1000, // source: device thread, tag "BCK"
};

// The catalogue's messages by name, in the order of the rows of core/msg_table.inc; the value
// is the message number shown in "error (22): ...".
enum MSG_ID : I32 {
#define MSG_ROW(Name, Id, Severity, sText) Name,
#define MSG_DOC(Name, Id, Severity, sText, sDescription, sCause, sRemedy) Name,
#include "core/msg_table.inc"
#undef MSG_ROW
#undef MSG_DOC
  MSG_NUM_ENTRIES
};
static_assert(MSG_NUM_ENTRIES == 268, "the catalogue has 268 messages");

enum { MSG_TEXT_SIZE = 256 };

// One catalogue entry.
struct MSG_ENTRY {
  I32 Id;                     // the entry's number; equals its index in the table
  U32 Flags;                  // MSG_FLAGS: severity and sinks
  I32 NumArgs;                // number of '%' characters of sText, counted at start
  char acText[MSG_TEXT_SIZE]; // the formatted text, filled at start
  const char* sText;          // the message text, a format of the print engine
  const char* sDescription;   // documentation sentence, or ""
  const char* sCause;         // likely causes, or ""
  const char* sRemedy;        // remedy, shown as the fix-up line of project warnings, or ""
};

// A message of the ELF parser or the DWARF library, handed to ELF_MSG_CALLBACK.
struct ELF_MSG {
  I32 Code;     // 1..42 DWARF library error, 43..74 parser message, 0 plain information line
  U32 Flags;    // MSG_FLAGS
  I32 Location; // for a library error, the number of the reporting place; else 0
  U32 NumArgs;  // number of valid argument texts, 0..4
  const char* apArgs[4]; // argument texts for the placeholders of the code's catalogue entry
  const char*
      sText; // the parser's own text of the code, or a formatted line; null for library errors
  const char* sOperation; // for a library error, the name of the reporting operation; else null
};

void MSG_InitCatalogue();
I32 MSG_InitEntry(MSG_ID Id);
const MSG_ENTRY* MSG_GetEntry(MSG_ID Id); // null for an invalid id

// The calling thread's MSG_TEXT_SIZE-byte buffer that MSG_Format fills when given none; other
// modules hand texts to the command handlers through it too.
char* MSG_GetSharedBuf();
const char* MSG_Format(MSG_ID Id, char* pBuf, I32 BufSize, ...);
const char* MSG_FormatPlain(MSG_ID Id, char* pBuf, I32 BufSize, ...);
I32 MSG_FindBestMatch(const char* sText);
I32 MSG_FromParserMsg(const ELF_MSG* pMsg, MSG_ENTRY* pResult);

// ELF parser messages: the callback through which the ELF parser and the DWARF library
// report every message, the parser's own message codes 43..74 and their senders.
#pragma once

#include "core/msg.h"
#include "core/types.h"
#include "elf/dwarf/dwarf_error.h"

typedef void ELF_MSG_CALLBACK_FUNC(const ELF_MSG* pMsg);

// Sets the parser-wide receiver of every message (null drops messages) and gives the previous
// one back; its user sets it once at start-up. The record passed is valid only during the call.
ELF_MSG_CALLBACK_FUNC* ELFP_SetMsgCallback(ELF_MSG_CALLBACK_FUNC* pfCallback);
// Hands a message to the receiver, when one is set.
void _ELFP_SendMsg(const ELF_MSG* pMsg);

enum { ELFP_MSG_BUF_SIZE = 2048 };
// Text buffer into which information lines are formatted before _ELFP_ReportInfo sends them.
extern char ELFP_acMsgBuf[ELFP_MSG_BUF_SIZE];

// Argument texts that the DWARF library attaches to its next error report.
typedef DWARF_ERROR_ARGS ELF_MSG_ARGS;
extern ELF_MSG_ARGS ELFP_MsgArgs;

// Parser message codes
enum {
  ELFP_MSG_FIRST = 43,
  ELFP_MSG_INVALID_HANDLE = 43,
  ELFP_MSG_RECURSION_LIMIT = 44,
  ELFP_MSG_CONST_VALUE_SIZE = 45,
  ELFP_MSG_IMPLICIT_VALUE_SIZE = 46,
  ELFP_MSG_ENTRY_VALUE = 47,
  ELFP_MSG_LOC_TOO_MANY_PARTS = 48,
  ELFP_MSG_LOC_UNALIGNED_PIECE = 49,
  ELFP_MSG_LOC_PARSE_FAILED = 50,
  ELFP_MSG_TYPE_UNIT_FAILED = 51,
  ELFP_MSG_COMPILE_UNIT_FAILED = 52,
  ELFP_MSG_DWARF5_PARTIAL = 53,
  ELFP_MSG_SOURCE_FILES_FAILED = 54,
  ELFP_MSG_LINES_FAILED = 55,
  ELFP_MSG_MACROS_FAILED = 56,
  ELFP_MSG_CFI_FAILED = 57,
  ELFP_MSG_NAME_INDEX_FAILED = 58,
  ELFP_MSG_CFI_EXPRESSION = 59,
  ELFP_MSG_CFI_VAL_EXPRESSION = 60,
  ELFP_MSG_CFI_UNKNOWN_RULE = 61,
  ELFP_MSG_DIE_FAILED = 62,
  ELFP_MSG_NO_MAGIC = 63,
  ELFP_MSG_NOT_EXECUTABLE = 64,
  ELFP_MSG_CLASS_NONE = 65,
  ELFP_MSG_DATA_NONE = 66,
  ELFP_MSG_VERSION_NOT_CURRENT = 67,
  ELFP_MSG_FILE_VERSION = 68,
  ELFP_MSG_TOO_MANY_FILES = 69,
  ELFP_MSG_OPEN_FAILED = 70,
  ELFP_MSG_FILE_SIZE = 71,
  ELFP_MSG_OUT_OF_MEMORY = 72,
  ELFP_MSG_READ_FAILED = 73,
  ELFP_MSG_DWARF_INIT_FAILED = 74,
  ELFP_MSG_LAST = 74,
};

enum : U32 {
  ELFP_FLAGS_ERROR = MSG_ERROR | MSG_TO_ALL,                   // 0x44
  ELFP_FLAGS_WARNING = MSG_WARNING | MSG_TO_ALL,               // 0x42
  ELFP_FLAGS_INFO = MSG_INFO | MSG_TO_STDOUT | MSG_TO_LOGFILE, // 0x19
};

const char* ELFP_GetMsgText(I32 Code);
void _ELFP_ReportError(I32 Code);
void _ELFP_ReportWarning(I32 Code);
// Sends a parser code with a text of the caller's (which starts with the code's own text).
void _ELFP_ReportErrorText(I32 Code, const char* sText);
// Sends a warning line that belongs to no parser code.
void _ELFP_ReportWarningText(const char* sText);
void _ELFP_ReportInfo();
void _ELFP_ReportSizeCheckFailed(U64* pSize, U64 Address);
void _ELFP_OnDwarfError(DWARF_ERROR* pError, void* pArg);
// Messages sent so far (parser and library reports): a cache keeps only answers whose making
// sent none.
U32 _ELFP_GetMsgSerial();
U32 _ELFP_CopyText(char* sDst, const char* sSrc, I32 Size);

// ELF parser messages: the parser-wide callback, message buffer and argument record, the texts
// of the parser's own codes, and the senders through which parser and DWARF library report.

#include "elf/elfmsg.h"

#include "core/print.h"
#include "elf/dwarf/dwarf_error.h"

// Turns parser codes, free texts and DWARF library errors into one message record and hands it to
// a single registered callback. The parser's own reports take their text from a table indexed by
// code and pass through one sender, while library errors arrive by their own handler, which adds
// operation, place and argument texts. Both paths raise a shared serial number, even with no
// callback set. Informational messages travel in this shared buffer, so it must be filled before
// the report, and the next text formatted into it replaces the last.
char ELFP_acMsgBuf[ELFP_MSG_BUF_SIZE];
// Its address also serves as a mark: _ELFP_OnDwarfError takes argument texts from here only when
// the library passes this address back.
ELF_MSG_ARGS ELFP_MsgArgs;

namespace {

// Text of one parser code.
struct MSG_TEXT {
  // Repeated beside the text so that the order check below can compare it with the row's place.
  I32 Code;          // ELFP_MSG_*
  const char* sText; // the parser's own text of the code
};

// Texts of the parser codes ELFP_MSG_FIRST..ELFP_MSG_LAST, in code order.
constexpr MSG_TEXT _aMsgText[] = {
    {ELFP_MSG_INVALID_HANDLE, "Invalid ELF file handle"},
    {ELFP_MSG_RECURSION_LIMIT, "Recursion limit exceeded in ELF parser"},
    {ELFP_MSG_CONST_VALUE_SIZE, "Symbol constant value data exceeds allocation size limit"},
    {ELFP_MSG_IMPLICIT_VALUE_SIZE,
     "DW_OP_implicit_value with data size greater than 8 bytes is not supported"},
    {ELFP_MSG_ENTRY_VALUE,
     "DW_OP_entry_value opcode encountered that does not specify an entry location"},
    {ELFP_MSG_LOC_TOO_MANY_PARTS,
     "symbol location description contains more parts than can be stored"},
    {ELFP_MSG_LOC_UNALIGNED_PIECE, "byte-unaligned symbol data pieces not yet supported"},
    {ELFP_MSG_LOC_PARSE_FAILED, "failed to parse location description element"},
    {ELFP_MSG_TYPE_UNIT_FAILED, "could not parse debug info for type unit"},
    {ELFP_MSG_COMPILE_UNIT_FAILED, "could not parse debug info for compilation unit"},
    {ELFP_MSG_DWARF5_PARTIAL,
     "compilation unit with DWARF5 debug information detected - DWARF5 is not yet fully supported"},
    {ELFP_MSG_SOURCE_FILES_FAILED, "could not parse source file info for compilation unit"},
    {ELFP_MSG_LINES_FAILED, "could not parse source line info for compilation unit"},
    {ELFP_MSG_MACROS_FAILED, "could not parse macro information"},
    {ELFP_MSG_CFI_FAILED, "could not parse call frame info for compilation unit"},
    {ELFP_MSG_NAME_INDEX_FAILED, "could not initialize symbol name index"},
    {ELFP_MSG_CFI_EXPRESSION, "evaluation of opcode 'DW_EXPR_EXPRESSION' not yet implemented"},
    {ELFP_MSG_CFI_VAL_EXPRESSION,
     "evaluation of opcode 'DW_EXPR_VAL_EXPRESSION' not yet implemented"},
    {ELFP_MSG_CFI_UNKNOWN_RULE, "unknown cfi register table value type"},
    {ELFP_MSG_DIE_FAILED, "a debug information entry (DIE) at a specific data section offset could "
                          "not be parsed/generated"},
    {ELFP_MSG_NO_MAGIC, "file not tagged with ELF magic number"},
    {ELFP_MSG_NOT_EXECUTABLE, "not an executable ELF file"},
    {ELFP_MSG_CLASS_NONE, "file class is ELF_CLASS_NONE"},
    {ELFP_MSG_DATA_NONE, "data encoding is ELF_DATA_NONE"},
    {ELFP_MSG_VERSION_NOT_CURRENT, "header version number is not EV_CURRENT"},
    {ELFP_MSG_FILE_VERSION, "unsupported file version number"},
    {ELFP_MSG_TOO_MANY_FILES, "a maximum number of ELF files are already open"},
    {ELFP_MSG_OPEN_FAILED, "file could not be opened for reading"},
    {ELFP_MSG_FILE_SIZE, "unexpected file size"},
    {ELFP_MSG_OUT_OF_MEMORY, "parser is out of memory"},
    {ELFP_MSG_READ_FAILED, "error reading file data"},
    {ELFP_MSG_DWARF_INIT_FAILED, "failed to initialize libdwarf library"},
};

// Runs at compile time: a missing text, an extra row or two swapped rows stop the build.
// ELFP_GetMsgText depends on this, as it indexes by code without comparing Code.
constexpr bool _IsInCodeOrder() {
  I32 n = sizeof(_aMsgText) / sizeof(_aMsgText[0]);
  if (n != ELFP_MSG_LAST - ELFP_MSG_FIRST + 1) return false;
  for (I32 i = 0; i < n; ++i) {
    if (_aMsgText[i].Code != ELFP_MSG_FIRST + i) return false;
  }
  return true;
}
static_assert(_IsInCodeOrder(), "one text per parser code, in code order");

// Both loops in _TakeDwarfArgs run to this limit, so it must not exceed the length of either
// apArgs array.
const I32 MAX_MSG_ARGS = 4;

ELF_MSG_CALLBACK_FUNC* _pfMsgCallback = nullptr; // the receiver of every message
U32 _MsgSerial = 0;                              // messages sent so far

void _Send(I32 Code, U32 Flags, const char* sText) {
  // Zeroed first, so place, operation and arguments are empty in the parser's own messages. The
  // record lives on this stack frame, so a receiver must not keep its address after it returns.
  ELF_MSG Msg = {};
  Msg.Code = Code;
  Msg.Flags = Flags;
  Msg.sText = sText;
  _ELFP_SendMsg(&Msg);
}

// Moves the library's argument texts into the message; counts the leading texts that are set.
void _TakeDwarfArgs(ELF_MSG* pMsg) {
  for (I32 i = 0; i < MAX_MSG_ARGS; ++i) {
    pMsg->apArgs[i] = ELFP_MsgArgs.apArgs[i];
  }
  // Stops at the first gap: with texts in places 0 and 2 only, NumArgs is 1, although apArgs[2] is
  // set.
  U32 n = 0;
  while (n < (U32)MAX_MSG_ARGS && pMsg->apArgs[n] != nullptr) {
    ++n;
  }
  pMsg->NumArgs = n;
}

} // namespace

// The previous receiver is returned so that a caller can put it back later; null switches delivery
// off.
ELF_MSG_CALLBACK_FUNC* ELFP_SetMsgCallback(ELF_MSG_CALLBACK_FUNC* pfCallback) {
  ELF_MSG_CALLBACK_FUNC* pfPrevious = _pfMsgCallback;
  _pfMsgCallback = pfCallback;
  return pfPrevious;
}

void _ELFP_SendMsg(const ELF_MSG* pMsg) {
  // Raised before the call, so a callback that asks for the serial finds its own message counted.
  _MsgSerial++;
  if (_pfMsgCallback != nullptr) _pfMsgCallback(pMsg);
}

// Comparing the value before and after an operation tells whether anything was reported in
// between, with or without a callback.
U32 _ELFP_GetMsgSerial() {
  return _MsgSerial;
}

const char* ELFP_GetMsgText(I32 Code) {
  // Codes from elsewhere, such as the 0 of free texts, have no row and must not reach the index
  // below.
  if (Code < ELFP_MSG_FIRST || Code > ELFP_MSG_LAST) return "";
  return _aMsgText[Code - ELFP_MSG_FIRST].sText;
}

void _ELFP_ReportError(I32 Code) {
  _Send(Code, ELFP_FLAGS_ERROR, ELFP_GetMsgText(Code));
}

void _ELFP_ReportWarning(I32 Code) {
  _Send(Code, ELFP_FLAGS_WARNING, ELFP_GetMsgText(Code));
}

void _ELFP_ReportErrorText(I32 Code, const char* sText) {
  // Keeps the code but sends the caller's text in place of the table's.
  _Send(Code, ELFP_FLAGS_ERROR, sText);
}

void _ELFP_ReportWarningText(const char* sText) {
  _Send(0, ELFP_FLAGS_WARNING, sText);
}

void _ELFP_ReportInfo() {
  // Sends whatever the shared buffer holds, so the caller formats its text there first.
  _Send(0, ELFP_FLAGS_INFO, ELFP_acMsgBuf);
}

void _ELFP_ReportSizeCheckFailed(U64* pSize, U64 Address) {
  PRINT_Format(ELFP_acMsgBuf, sizeof(ELFP_acMsgBuf),
               "Symbol at address %llX: did not pass allocation size sanity check",
               (unsigned long long)Address);
  _ELFP_ReportInfo();
  // The size is set to 0 only after the report; a null pSize still gets the message out.
  if (pSize != nullptr) *pSize = 0;
}

void _ELFP_OnDwarfError(DWARF_ERROR* pError, void* pArg) {
  // Counted ahead of the early return, so library errors show in the serial even when nobody
  // receives them.
  _MsgSerial++;
  if (_pfMsgCallback == nullptr || pError == nullptr) return;
  ELF_MSG Msg = {};
  // The library's code wins; ElfCode is used only when that is 0. No text is set, so a receiver
  // works from code, operation and arguments.
  Msg.Code = pError->Code != 0 ? pError->Code : pError->ElfCode;
  Msg.Flags = ELFP_FLAGS_ERROR;
  Msg.Location = pError->Location;
  Msg.sOperation = pError->sOperation;
  if (pArg == &ELFP_MsgArgs) _TakeDwarfArgs(&Msg);
  _pfMsgCallback(&Msg);
  // Emptied after delivery so that these texts do not show up again with the next error.
  ELFP_MsgArgs = {};
}

U32 _ELFP_CopyText(char* sDst, const char* sSrc, I32 Size) {
  if (sDst == nullptr || sSrc == nullptr || Size <= 0) return 0;
  U32 n = 0;
  // One byte is kept for the NUL: Size 4 with "abcdef" stores "abc" and returns 3, and Size 1
  // stores just the NUL and returns 0. Adding to n, rather than subtracting from Size, keeps the
  // unsigned comparison from wrapping.
  while (n + 1 < (U32)Size && sSrc[n] != '\0') {
    sDst[n] = sSrc[n];
    ++n;
  }
  sDst[n] = '\0';
  return n;
}

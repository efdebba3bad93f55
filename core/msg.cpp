// The message catalogue: the numbered message table, its formatting at start, printing by
// number, the look-up of the entry a free text belongs to, and the translation of ELF parser
// messages into catalogue entries.

#include "core/msg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/print.h"
#include "core/util.h"

namespace {

// Flag words of the catalogue's severities.
const U32 FLAGS_ERROR = MSG_ERROR | MSG_TO_ALL;                             // 0x44
const U32 FLAGS_WARNING = MSG_WARNING | MSG_TO_ALL;                         // 0x42
const U32 FLAGS_INFO = MSG_INFO | MSG_TO_ALL;                               // 0x41
const U32 FLAGS_WARNING_LOG = MSG_WARNING | MSG_TO_STDOUT | MSG_TO_LOGFILE; // 0x1A, no console

// Documentation texts shared by several entries.
const char _sCauseToolchain[] = "Incorrect toolchain settings or build target";
const char _sCauseNoBma[] =
    "Hardware setup does not support background memory access or emulation thereof.";
const char _sCauseDwarfFormat[] =
    "Debug information format not fully supported by the DWARF parser";
const char _sCauseParserInternal[] = "Internal error of the DWARF parser";
const char _sCauseFileAccess[] =
    "1. Missing file access permissions  2. File locked by another process";
const char _sRemedyRebuild[] = "Rebuild the ELF file";
const char _sRemedyToolchain[] = "Check toolchain settings";
const char _sRemedySupport[] = "Contact Korvan support (see Support)";
const char _sRemedyFileAccess[] =
    "1. Check your file system access permissions 2. Check that the file is not in use by "
    "another process 3. contact the system administrator";
const char _sRemedyEndianess[] =
    "1. Project setting 'Target.SetEndianess' not present or set incorrectly 2. Incorrect "
    "toolchain settings pertaining to the byte order of the output";
const char _sRemedyDwarfFormat[] =
    "Change the debug information output format (e.g. from DWARF-5 to DWARF-4)";
const char _sRemedyDrivers[] =
    "Update Yelkin software drivers (e.g. by using the Yelkin DLL Updater tool)";

// The rows as entries; the formatted text and the argument count are filled at start.
MSG_ENTRY _aEntry[] = {
#define MSG_ROW(Name, Id, Severity, sText) {Id, FLAGS_##Severity, 0, {}, sText, "", "", ""},
#define MSG_DOC(Name, Id, Severity, sText, sDescription, sCause, sRemedy)                          \
  {Id, FLAGS_##Severity, 0, {}, sText, sDescription, sCause, sRemedy},
#include "core/msg_table.inc"
#undef MSG_ROW
#undef MSG_DOC
};
static_assert(sizeof(_aEntry) / sizeof(_aEntry[0]) == MSG_NUM_ENTRIES, "one row per id");

// Each row's number is its position, so that the name and the shown number agree.
#define MSG_ROW(Name, Id, ...) static_assert(Name == Id, #Name " stands at row " #Id);
#define MSG_DOC MSG_ROW
#include "core/msg_table.inc"
#undef MSG_ROW
#undef MSG_DOC

// Output of MSG_Format for callers that give no buffer.
thread_local char _acSharedBuf[MSG_TEXT_SIZE];

// Most argument texts a parser message hands to its catalogue entry.
const I32 MAX_PARSER_ARGS = 4;

// Parser message codes FirstCode..LastCode map to catalogue ids FirstId.. in order.
struct CODE_RANGE {
  I32 FirstCode;  // first parser code of the range
  I32 LastCode;   // last parser code of the range
  MSG_ID FirstId; // catalogue id of FirstCode
};

// DWARF library codes 1..42 and parser codes 43..74; code 53 has no entry.
// clang-format off
const CODE_RANGE _aCodeRange[] = {
    {1, 6, MSG_INSUFFICIENT_MEMORY},     {7, 9, MSG_NO_DWARF},
    {10, 10, MSG_LOC_UNSUPPORTED_OP},    {11, 12, MSG_DEBUG_LOC_SIZE},
    {13, 14, MSG_LINE_FILE_INDEX},       {15, 15, MSG_DEBUG_FRAME_SIZE},
    {16, 26, MSG_FRAME_ADDRESS_SIZE},    {27, 50, MSG_DWARF_GENERIC},
    {51, 52, MSG_TYPE_UNIT_FAILED},      {54, 54, MSG_SOURCE_FILES_FAILED},
    {55, 61, MSG_LINES_FAILED},          {62, 62, MSG_DIE_FAILED},
    {63, 74, MSG_ELF_NO_MAGIC},
};
// clang-format on

bool _IsValidId(I32 Id) {
  return Id >= 0 && Id < MSG_NUM_ENTRIES && _aEntry[Id].Id == Id;
}

bool _IsNonEmpty(const char* s) {
  return s != nullptr && s[0] != '\0';
}

I32 _CountPercent(const char* s) {
  I32 n = 0;
  for (; s && *s; ++s) {
    n += (*s == '%');
  }
  return n;
}

const char* _GetSeverityWord(U32 Flags) {
  if (Flags & MSG_WARNING) return "warning";
  if (Flags & MSG_ERROR) return "error";
  if (Flags & MSG_INFO) return "info";
  return "";
}

// Prints a non-info entry with documentation texts with its severity word and number.
bool _HasNumberedForm(const MSG_ENTRY* pEntry) {
  if (pEntry->Flags & MSG_INFO) return false;
  return _IsNonEmpty(pEntry->sCause) || _IsNonEmpty(pEntry->sDescription) ||
         _IsNonEmpty(pEntry->sRemedy);
}

I32 _GetIdOfParserCode(I32 Code) {
  for (const CODE_RANGE& Range : _aCodeRange) {
    if (Code >= Range.FirstCode && Code <= Range.LastCode) {
      return Range.FirstId + (Code - Range.FirstCode);
    }
  }
  return -1;
}

// A parser argument as shown: "?" for none, the file name of a path, else the text itself.
const char* _GetParserArg(const char* sArg) {
  return sArg ? UTIL_GetFileName(sArg) : "?";
}

I32 _CommonPrefixLen(const char* s0, const char* s1) {
  I32 n = 0;
  while (s0[n] != '\0' && s0[n] == s1[n]) {
    ++n;
  }
  return n;
}

// The parser's words after its code's text ("unexpected file size: 'a.elf': section 3 ...")
// name the defect and where it lies: they replace the entry's closing period, so that one
// refusal is told from another. Null when the parser's text is its code's text alone.
const char* _ParserDetail(const MSG_ENTRY* pEntry, const char* sText) {
  if (sText == nullptr || pEntry->sText == nullptr || pEntry->NumArgs != 0) return nullptr;
  const size_t n = std::strlen(pEntry->sText);
  if (n == 0 || strncasecmp(sText, pEntry->sText, n) != 0) return nullptr;
  return sText[n] == ':' && sText[n + 1] == ' ' ? sText + n : nullptr;
}

void _AppendParserDetail(const MSG_ENTRY* pEntry, const char* sText, char* acText, size_t Size) {
  const char* sDetail = _ParserDetail(pEntry, sText);
  if (sDetail == nullptr) return;
  size_t Len = std::strlen(acText);
  if (Len > 0 && acText[Len - 1] == '.') acText[--Len] = '\0';
  snprintf(acText + Len, Size - Len, "%s.", sDetail);
}

void _PrintV(char* pBuf, I32 BufSize, const char* sFormat, va_list Args) {
  PRINT_SINK Sink = {0, BufSize, pBuf, nullptr, nullptr};
  PRINT_FormatV(&Sink, sFormat, Args);
}

// Prints a catalogue format (never outside text) with the given arguments.
void _Print(char* pBuf, I32 BufSize, const char* sFormat, ...) {
  va_list Args;
  va_start(Args, sFormat);
  _PrintV(pBuf, BufSize, sFormat, Args);
  va_end(Args);
}

} // namespace

void MSG_InitCatalogue() {
  for (I32 Id = 0; Id < MSG_NUM_ENTRIES; ++Id) {
    _aEntry[Id].NumArgs = _CountPercent(_aEntry[Id].sText);
    MSG_InitEntry(static_cast<MSG_ID>(Id));
  }
}

I32 MSG_InitEntry(MSG_ID Id) {
  if (!_IsValidId(Id)) return -1;
  MSG_ENTRY* pEntry = &_aEntry[Id];
  const char* sText = pEntry->sText ? pEntry->sText : "";
  if (_HasNumberedForm(pEntry)) {
    PRINT_Format(pEntry->acText, sizeof(pEntry->acText), "%s (%u): %s.",
                 _GetSeverityWord(pEntry->Flags), (unsigned)Id, sText);
  } else {
    PRINT_Format(pEntry->acText, sizeof(pEntry->acText), "%s.", sText);
  }
  return 0;
}

const MSG_ENTRY* MSG_GetEntry(MSG_ID Id) {
  return _IsValidId(Id) ? &_aEntry[Id] : nullptr;
}

char* MSG_GetSharedBuf() {
  return _acSharedBuf;
}

const char* MSG_Format(MSG_ID Id, char* pBuf, I32 BufSize, ...) {
  if (!_IsValidId(Id)) return "";
  char* pOut = pBuf;
  I32 OutSize = BufSize;
  if (pOut == nullptr || OutSize <= 0) {
    pOut = _acSharedBuf;
    OutSize = sizeof(_acSharedBuf);
  }
  va_list Args;
  va_start(Args, BufSize);
  _PrintV(pOut, OutSize, _aEntry[Id].acText, Args);
  va_end(Args);
  return pOut;
}

const char* MSG_FormatPlain(MSG_ID Id, char* pBuf, I32 BufSize, ...) {
  if (!_IsValidId(Id) || pBuf == nullptr || BufSize <= 0) return "";
  const char* sText = _aEntry[Id].sText ? _aEntry[Id].sText : "";
  va_list Args;
  va_start(Args, BufSize);
  _PrintV(pBuf, BufSize, sText, Args);
  va_end(Args);
  return pBuf;
}

I32 MSG_FindBestMatch(const char* sText) {
  if (sText == nullptr) return -1;
  I32 BestId = -1;
  I32 BestLen = 0;
  for (I32 Id = 0; Id < MSG_NUM_ENTRIES; ++Id) {
    if (!_IsValidId(Id)) continue;
    I32 Len = _CommonPrefixLen(_aEntry[Id].acText, sText);
    if (Len > BestLen) {
      BestLen = Len;
      BestId = Id;
    }
  }
  return BestId;
}

I32 MSG_FromParserMsg(const ELF_MSG* pMsg, MSG_ENTRY* pResult) {
  if (pMsg == nullptr || pResult == nullptr) return -1;
  I32 Id = _GetIdOfParserCode(pMsg->Code);
  if (!_IsValidId(Id)) return -1;
  const MSG_ENTRY* pEntry = &_aEntry[Id];
  if (pEntry->NumArgs > MAX_PARSER_ARGS) return -1;
  // Every conversion of the entries reached from parser codes is "%s"; arguments are data.
  const char* apArg[MAX_PARSER_ARGS] = {"", "", "", ""};
  for (I32 i = 0; i < pEntry->NumArgs; ++i) {
    apArg[i] = _GetParserArg(pMsg->apArgs[i]);
  }
  char acText[MSG_TEXT_SIZE];
  _Print(acText, sizeof(acText), pEntry->acText, apArg[0], apArg[1], apArg[2], apArg[3]);
  _AppendParserDetail(pEntry, pMsg->sText, acText, sizeof(acText));
  *pResult = *pEntry;
  std::memcpy(pResult->acText, acText, std::strlen(acText) + 1);
  pResult->NumArgs = 0;
  return 0;
}

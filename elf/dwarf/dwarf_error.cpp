// DWARF library errors: the library-wide handler, reports with and without a handle, and the
// argument texts of reports.

#include "elf/dwarf/dwarf_error.h"

#include <cstdio>

#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_debug.h"

namespace {

// Builds DWARF_ERROR records and delivers each one to a single place: the caller's record when the
// routine takes one and it is given, otherwise a handler. Reports with a handle go to that
// handle's handler, reports without one to the library-wide handler kept here. The text helpers
// format names and numbers for the argument reports. Their results point into buffers that the
// whole library shares, so a handler has to use or copy a text before the same helper runs again.
DWARF_ERROR_HANDLER* _pfLibErrorHandler = nullptr; // reports without a handle; null drops them
DWARF_ERROR_ARGS* _pLibErrorArg = nullptr;         // handed to that handler

// Argument text buffers (library-wide, valid until the next call of the same helper).
char _acHexText[32];
char _acUnitText[64];
// Attribute and form texts have separate buffers because one report can carry both, as
// _ReportFormError does.
char _acAttrText[32];
char _acFormText[32];

// Gives the name that pfName finds, leaving acBuf untouched, or else formats the code into acBuf:
// an unknown 0x2137 becomes "0x2137".
const char* _NameOrHex(I32 (*pfName)(U32, const char**), U32 Code, char* acBuf, size_t Size) {
  const char* sName = nullptr;
  if (pfName(Code, &sName) == 0) return sName;
  snprintf(acBuf, Size, "0x%llX", (unsigned long long)Code);
  return acBuf;
}

// The record of one report; the message buffer stays empty.
DWARF_ERROR _MakeError(DWARF_ERROR_CODE Code, const char* sOperation, I32 Location) {
  // Zeroing the record also sets ElfCode to 0, which marks Code as the field that holds the error.
  DWARF_ERROR Error = {};
  Error.Code = Code;
  Error.sOperation = sOperation;
  Error.Location = Location;
  return Error;
}

} // namespace

void dwarf_set_lib_error_handler(DWARF_ERROR_HANDLER* pfHandler, DWARF_ERROR_ARGS* pArg) {
  _pfLibErrorHandler = pfHandler;
  _pLibErrorArg = pArg;
}

void _dwarf_report_lib_error(DWARF_ERROR* pCallerError, DWARF_ERROR_CODE Code,
                             const char* sOperation, I32 Location) {
  DWARF_ERROR Error = _MakeError(Code, sOperation, Location);
  if (pCallerError != nullptr) {
    *pCallerError = Error;
    return;
  }
  // The record lives on this stack frame, so a handler must copy whatever it wants to keep after
  // it returns.
  if (_pfLibErrorHandler != nullptr) _pfLibErrorHandler(&Error, _pLibErrorArg);
}

I32 _dwarf_report_error(const DWARF_DEBUG* pDebug, DWARF_ERROR* pError, DWARF_ERROR_CODE Code,
                        const char* sOperation, I32 Location) {
  DWARF_ERROR Error = _MakeError(Code, sOperation, Location);
  if (pError != nullptr) {
    *pError = Error;
  } else if (pDebug != nullptr && pDebug->pfErrorHandler != nullptr) {
    pDebug->pfErrorHandler(&Error, pDebug->pErrorArg);
  }
  return Code;
}

I32 _dwarf_report_error_args(DWARF_DEBUG* pDebug, DWARF_ERROR_CODE Code, const char* sOperation,
                             I32 Location, const char* sArg0, const char* sArg1,
                             const char* sArg2) {
  if (pDebug == nullptr || pDebug->pfErrorHandler == nullptr) return Code;
  DWARF_ERROR_ARGS* pArgs = pDebug->pErrorArg;
  if (pArgs != nullptr) {
    // The whole report is dropped, not just its texts. A report with texts leaves NumArgs above 0,
    // so the next one gets through only after the count has been set back outside this routine.
    if (pArgs->NumArgs > 0) return Code; // an earlier report's arguments are still pending
    const char* apArgs[3] = {sArg0, sArg1, sArg2};
    pArgs->NumArgs = 0;
    for (I32 i = 0; i < 3; ++i) {
      pArgs->apArgs[i] = apArgs[i];
      // Counts the texts that are set, not the slots: ("a", null, "c") gives 2, with "c" still in
      // slot 2.
      if (apArgs[i] != nullptr) ++pArgs->NumArgs;
    }
    pArgs->apArgs[3] = nullptr;
  }
  DWARF_ERROR Error = _MakeError(Code, sOperation, Location);
  pDebug->pfErrorHandler(&Error, pArgs);
  return Code;
}

const char* _dwarf_hex_text(U64 Value) {
  snprintf(_acHexText, sizeof(_acHexText), "0x%llX", (unsigned long long)Value);
  return _acHexText;
}

const char* _dwarf_unit_text(U64 UnitOffset) {
  snprintf(_acUnitText, sizeof(_acUnitText), "'compilation unit @ 0x%llX'",
           (unsigned long long)UnitOffset);
  return _acUnitText;
}

const char* _dwarf_attr_name_text(U32 Attr) {
  return _NameOrHex(_dwarf_attr_name, Attr, _acAttrText, sizeof(_acAttrText));
}

const char* _dwarf_form_name_text(U32 Form) {
  return _NameOrHex(_dwarf_form_name, Form, _acFormText, sizeof(_acFormText));
}

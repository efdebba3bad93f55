// DWARF code names: the tag, attribute, form and operation lists of dwarf_codes.h expanded
// into sorted name tables, searched by code.

#include <algorithm>
#include <iterator>

#include "elf/dwarf/dwarf_codes.h"

namespace {

// One code and its standard name.
struct CODE_NAME {
  U32 Code;          // DW_*_ value
  const char* sName; // "DW_AT_name"
};

// The # operator turns the bare list name into text that joins the prefix, so a name and its code
// come from the same list row and cannot drift apart.
#define DWARF_X_TAG(Name, Code) {Code, "DW_TAG_" #Name},
#define DWARF_X_AT(Name, Code) {Code, "DW_AT_" #Name},
#define DWARF_X_FORM(Name, Code, Class, Rule, Size, IsString) {Code, "DW_FORM_" #Name},
#define DWARF_X_OP(Name, Code) {Code, "DW_OP_" #Name},

constexpr CODE_NAME _aTagNames[] = {DWARF_TAG_LIST(DWARF_X_TAG)};
constexpr CODE_NAME _aAttrNames[] = {DWARF_AT_LIST(DWARF_X_AT)};
constexpr CODE_NAME _aFormNames[] = {DWARF_FORM_LIST(DWARF_X_FORM)};
constexpr CODE_NAME _aOpNames[] = {DWARF_OP_LIST(DWARF_X_OP)};

#undef DWARF_X_TAG
#undef DWARF_X_AT
#undef DWARF_X_FORM
#undef DWARF_X_OP

// Fills a table indexed directly by form code. Codes that the list lacks keep the zeroed row from
// Rows{}, and listed codes above DWARF_FORM_LAST are skipped because the array is indexed only up
// to that code.
constexpr DWARF_FORM_ROWS _MakeFormRows() {
  DWARF_FORM_ROWS Rows{};
#define DWARF_X_FORM_ROW(Name, Code, Class, Rule, Size, IsString)                                  \
  if ((Code) <= DWARF_FORM_LAST) {                                                                 \
    Rows.a[Code] = {DWARF_FC_##Class, DWARF_FR_##Rule, Size, IsString != 0};                       \
  }
  DWARF_FORM_LIST(DWARF_X_FORM_ROW)
#undef DWARF_X_FORM_ROW
  return Rows;
}

template <size_t N> constexpr bool _IsSorted(const CODE_NAME (&aNames)[N]) {
  for (size_t i = 1; i < N; ++i) {
    // Testing with >= rejects equal neighbours as well as descending ones, so passing also proves
    // that no code appears twice.
    if (aNames[i - 1].Code >= aNames[i].Code) return false;
  }
  return true;
}
// _Find searches by bisection, which would miss entries in an unsorted table. Checking here makes
// a misplaced list row stop the build instead.
static_assert(_IsSorted(_aTagNames), "tag list sorted by code, no duplicates");
static_assert(_IsSorted(_aAttrNames), "attribute list sorted by code, no duplicates");
static_assert(_IsSorted(_aFormNames), "form list sorted by code, no duplicates");
static_assert(_IsSorted(_aOpNames), "operation list sorted by code, no duplicates");

// Returns 0 with the name, or -1 for an unlisted code or a null psName; *psName is left untouched
// on -1.
template <size_t N> I32 _Find(const CODE_NAME (&aNames)[N], U32 Code, const char** psName) {
  const CODE_NAME* pEnd = aNames + N;
  const CODE_NAME* p = std::lower_bound(
      aNames, pEnd, Code, [](const CODE_NAME& Entry, U32 c) { return Entry.Code < c; });
  // lower_bound stops at the first code not below the wanted one, so a gap in the list lands on
  // the next higher entry and needs the equality test. The pEnd test must come first, as there is
  // no entry to read there.
  if (p == pEnd || p->Code != Code || psName == nullptr) return -1;
  *psName = p->sName;
  return 0;
}

} // namespace

const DWARF_FORM_ROWS _dwarf_FormRows = _MakeFormRows();

I32 _dwarf_tag_name(U32 Code, const char** psName) {
  return _Find(_aTagNames, Code, psName);
}

I32 _dwarf_attr_name(U32 Code, const char** psName) {
  return _Find(_aAttrNames, Code, psName);
}

I32 _dwarf_form_name(U32 Code, const char** psName) {
  return _Find(_aFormNames, Code, psName);
}

I32 _dwarf_op_name(U32 Code, const char** psName) {
  return _Find(_aOpNames, Code, psName);
}

// DWARF attribute values by kind and attribute forms of the library interface: flags, texts,
// signed and unsigned constants, addresses and global references.
//
// DW_FORM_implicit_const counts as a constant here (signed and unsigned): DWARF 5 producers
// use it for ordinary constants such as DW_AT_decl_file and DW_AT_decl_line.

#include "elf/dwarf/dwarf.h"

#include <cstdlib>

namespace {

// Reporting places.
enum : I32 {
  // Reads attribute values by two routes. The dwarf_attrval operations start from a DIE and an
  // attribute number, check that the attribute is present, decode it into a local DWARF_ATTR and
  // convert it by its form; the others convert an attribute that the caller has already decoded.
  // The number is in Value0, or in Value1 for index forms and for address forms other than
  // DW_FORM_addr. A caller's output is written only when the result is DWARF_RES_OK.
  LOC_FLAG_ARGUMENT = 1,
  LOC_FLAG_FORM,
  LOC_STRING_ARGUMENT,
  LOC_STRING_MISSING,
  LOC_STRING_FORM,
  LOC_SIGNED_ARGUMENT,
  LOC_SIGNED_MISSING,
  LOC_UNSIGNED_ARGUMENT,
  LOC_UNSIGNED_MISSING,
  LOC_UNSIGNED_ORIGIN,
  // The last two places are shared by the operations on decoded attributes; the operation name in
  // the report tells them apart. The values count up implicitly, so a place inserted higher up
  // renumbers those after it.
  LOC_FORM_ARGUMENT,
  LOC_FORM_UNSUPPORTED,
};

// Called before decoding, because a false result from _dwarf_attr_lookup_into alone would not tell
// a missing attribute from one that cannot be decoded.
bool _HasAttr(const DWARF_DIE* pDie, U16 Attr) {
  const DWARF_ATTR_SLOT* pSlot = _dwarf_die_find_slot(pDie, Attr);
  return pSlot != nullptr;
}

// Values of this class count from the start of their unit, so a caller that needs a section offset
// adds pUnit->Offset.
bool _IsUnitRefForm(U32 Form) {
  return _dwarf_form_info(Form).Class == DWARF_FC_REFERENCE;
}

// The signed value of a signed constant form, sign-extended by its width; false otherwise.
bool _SignedValue(const DWARF_ATTR* pAttr, I64* pValue) {
  U64 u = pAttr->Value0.u;
  switch (pAttr->Form) {
  // The cast to the form's own width brings the sign back: a data1 value of 0xFF becomes -1, where
  // 0x7F stays 127.
  case DW_FORM_data1:
    *pValue = (I8)u;
    return true;
  case DW_FORM_data2:
    *pValue = (I16)u;
    return true;
  case DW_FORM_data4:
  // Read as 32 bits, so 0xFFFFFFFC gives -4.
  case DW_FORM_sec_offset:
    *pValue = (I32)u;
    return true;
  case DW_FORM_data8:
  case DW_FORM_data16:
    *pValue = (I64)u;
    return true;
  case DW_FORM_sdata:
  case DW_FORM_implicit_const:
    *pValue = pAttr->Value0.s;
    return true;
  // Every other form is refused, DW_FORM_udata included.
  default:
    return false;
  }
}

// The unsigned value of attrval_unsigned's forms; false otherwise.
bool _UnsignedValue(const DWARF_ATTR* pAttr, U64* pValue) {
  U32 Form = pAttr->Form;
  // References are handed out as stored, relative to their unit: in a unit at 0x100, a stored 0x2A
  // gives 0x2A here but 0x12A from dwarf_global_formref.
  if (Form == DW_FORM_addr || _dwarf_form_is_unsigned(Form) || _IsUnitRefForm(Form) ||
      Form == DW_FORM_implicit_const) {
    *pValue = pAttr->Value0.u;
    return true;
  }
  if (_dwarf_form_is_index(Form)) {
    *pValue = pAttr->Value1.u;
    return true;
  }
  return false;
}

// The texts follow the order of the message for code 6: attribute, symbol, form. The result is
// DWARF_RES_ERROR even when the report itself is dropped.
I32 _ReportFormError(const DWARF_DIE* pDie, U16 Attr, U32 Form, const char* sOperation,
                     I32 Location) {
  _dwarf_report_error_args(_dwarf_die_debug(pDie), DWARF_ERR_FORM, sOperation, Location,
                           _dwarf_attr_name_text(Attr), pDie->sName, _dwarf_form_name_text(Form));
  return DWARF_RES_ERROR;
}

// Code 32 for a missing attribute: into the caller's record, else reported with the names.
I32 _ReportMissing(const DWARF_DIE* pDie, U16 Attr, DWARF_ERROR* pError, const char* sOperation,
                   I32 Location) {
  // A DWARF_ERROR has no room for argument texts, so the names go out only on the handler route.
  if (pError != nullptr) {
    _dwarf_report_error(_dwarf_die_debug(pDie), pError, DWARF_ERR_NO_ATTR, sOperation, Location);
  } else {
    _dwarf_report_error_args(_dwarf_die_debug(pDie), DWARF_ERR_NO_ATTR, sOperation, Location,
                             _dwarf_attr_name_text(Attr), pDie->sName, nullptr);
  }
  return DWARF_RES_NO_ENTRY;
}

// With a null pDebug nothing is reported, and the caller learns of the bad argument from the
// result alone.
I32 _ReportArgument(DWARF_DEBUG* pDebug, const char* sOperation, I32 Location) {
  _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, sOperation, Location);
  return DWARF_RES_ERROR;
}

// DW_AT_type of the DIE that DW_AT_abstract_origin names (one step, no further origin).
I32 _TypeOfOrigin(DWARF_DIE* pDie, U64* pValue) {
  // Having no origin is an ordinary answer and is not reported.
  if (!_HasAttr(pDie, DW_AT_abstract_origin)) return DWARF_RES_NO_ENTRY;
  DWARF_ATTR Origin;
  // Other forms are refused because the sum below holds only for an offset within the unit.
  if (!_dwarf_attr_lookup_into(pDie, DW_AT_abstract_origin, &Origin) ||
      !_IsUnitRefForm(Origin.Form)) {
    return DWARF_RES_ERROR;
  }
  // With the unit at 0x400 and a stored value of 0x35, the origin is the DIE at 0x435.
  DWARF_DIE* pOriginDie = _dwarf_die_at_offset(pDie, pDie->pUnit->Offset + Origin.Value0.u);
  if (pOriginDie == nullptr) {
    _dwarf_report_error(_dwarf_die_debug(pDie), nullptr, DWARF_ERR_DIE_REF,
                        "dwarf_attrval_unsigned", LOC_UNSIGNED_ORIGIN);
    return DWARF_RES_NO_ENTRY;
  }
  I32 Result = DWARF_RES_NO_ENTRY;
  DWARF_ATTR Type;
  // A type that is absent and one that fails to decode both leave DWARF_RES_NO_ENTRY here.
  if (_dwarf_attr_lookup_into(pOriginDie, DW_AT_type, &Type)) {
    Result = _UnsignedValue(&Type, pValue) ? DWARF_RES_OK : DWARF_RES_ERROR;
  }
  // The origin DIE belongs to this function. It is freed only after the value has been copied out,
  // since a decoded attribute can refer to its DIE.
  _dwarf_die_free(pOriginDie);
  return Result;
}

DWARF_DEBUG* _AttrDebug(const DWARF_ATTR* pAttr) {
  return (pAttr != nullptr && pAttr->pDie != nullptr) ? _dwarf_die_debug(pAttr->pDie) : nullptr;
}

} // namespace

// ---- Attribute values of a DIE ------------------------------------------------------------------

I32 dwarf_attrval_flag(DWARF_DIE* pDie, U16 Attr, I32* pValue) {
  if (pDie == nullptr || pValue == nullptr) {
    return _ReportArgument(pDie ? _dwarf_die_debug(pDie) : nullptr, "dwarf_attrval_flag",
                           LOC_FLAG_ARGUMENT);
  }
  // A missing flag is not reported, unlike a missing text or number.
  if (!_HasAttr(pDie, Attr)) return DWARF_RES_NO_ENTRY;
  DWARF_ATTR Decoded;
  if (!_dwarf_attr_lookup_into(pDie, Attr, &Decoded)) return DWARF_RES_ERROR;
  U32 Form = Decoded.Form;
  U64 Value = Decoded.Value0.u;
  // DW_FORM_flag_present has no bytes; _dwarf_form_read_value gives 1 for such a form, so the test
  // for nonzero serves all three forms.
  if (Form != DW_FORM_data1 && Form != DW_FORM_flag && Form != DW_FORM_flag_present) {
    return _ReportFormError(pDie, Attr, Form, "dwarf_attrval_flag", LOC_FLAG_FORM);
  }
  *pValue = Value != 0 ? 1 : 0;
  return DWARF_RES_OK;
}

I32 dwarf_attrval_string(DWARF_DIE* pDie, U16 Attr, const char** psText) {
  if (pDie == nullptr || psText == nullptr) {
    return _ReportArgument(pDie ? _dwarf_die_debug(pDie) : nullptr, "dwarf_attrval_string",
                           LOC_STRING_ARGUMENT);
  }
  if (!_HasAttr(pDie, Attr)) {
    // This operation takes no error record, so the null sends the report to the handle's handler
    // with the names attached.
    return _ReportMissing(pDie, Attr, nullptr, "dwarf_attrval_string", LOC_STRING_MISSING);
  }
  DWARF_ATTR Decoded;
  if (!_dwarf_attr_lookup_into(pDie, Attr, &Decoded)) return DWARF_RES_ERROR;
  const char* sText = nullptr;
  // There are two separate failures: false means the form holds no text, while true with a null
  // text means the text could not be fetched. The form is therefore tested first.
  bool IsStringForm = _dwarf_attr_text(&Decoded, &sText);
  U32 Form = Decoded.Form;
  if (!IsStringForm)
    return _ReportFormError(pDie, Attr, Form, "dwarf_attrval_string", LOC_STRING_FORM);
  if (sText == nullptr) return DWARF_RES_ERROR; // the look-up failed and was reported
  *psText = sText;
  return DWARF_RES_OK;
}

I32 dwarf_attrval_signed(DWARF_DIE* pDie, U16 Attr, I64* pValue, DWARF_ERROR* pError) {
  if (pDie == nullptr || pValue == nullptr) {
    return _ReportArgument(pDie ? _dwarf_die_debug(pDie) : nullptr, "dwarf_attrval_signed",
                           LOC_SIGNED_ARGUMENT);
  }
  if (!_HasAttr(pDie, Attr)) {
    return _ReportMissing(pDie, Attr, pError, "dwarf_attrval_signed", LOC_SIGNED_MISSING);
  }
  DWARF_ATTR Decoded;
  // A form that _SignedValue refuses gives DWARF_RES_ERROR without a report from here; pError is
  // used only for a missing attribute.
  bool Ok = _dwarf_attr_lookup_into(pDie, Attr, &Decoded) && _SignedValue(&Decoded, pValue);
  return Ok ? DWARF_RES_OK : DWARF_RES_ERROR;
}

I32 dwarf_attrval_unsigned(DWARF_DIE* pDie, U16 Attr, U64* pValue, DWARF_ERROR* pError) {
  // The unit is required as well, because _TypeOfOrigin adds its offset to the stored reference.
  if (pDie == nullptr || pValue == nullptr || pDie->pUnit == nullptr) {
    return _ReportArgument(pDie ? _dwarf_die_debug(pDie) : nullptr, "dwarf_attrval_unsigned",
                           LOC_UNSIGNED_ARGUMENT);
  }
  if (!_HasAttr(pDie, Attr)) {
    // An instance of an abstract entry, such as an inlined parameter, often leaves its type on the
    // abstract DIE. Only DW_AT_type is looked up there, and pError is not passed on.
    if (Attr == DW_AT_type) return _TypeOfOrigin(pDie, pValue);
    return _ReportMissing(pDie, Attr, pError, "dwarf_attrval_unsigned", LOC_UNSIGNED_MISSING);
  }
  DWARF_ATTR Decoded;
  bool Ok = _dwarf_attr_lookup_into(pDie, Attr, &Decoded) && _UnsignedValue(&Decoded, pValue);
  return Ok ? DWARF_RES_OK : DWARF_RES_ERROR;
}

// ---- Attribute forms ----------------------------------------------------------------------------

I32 dwarf_formaddr(const DWARF_ATTR* pAttr, U64* pValue) {
  if (pAttr == nullptr || pValue == nullptr) {
    return _ReportArgument(_AttrDebug(pAttr), "dwarf_formaddr", LOC_FORM_ARGUMENT);
  }
  // DW_FORM_addr is tested first because its address is in Value0, while the other address forms
  // take theirs from Value1.
  if (pAttr->Form == DW_FORM_addr) {
    *pValue = pAttr->Value0.u;
  } else if (_dwarf_form_is_address(pAttr->Form)) {
    *pValue = pAttr->Value1.u;
  } else {
    return _ReportArgument(_AttrDebug(pAttr), "dwarf_formaddr", LOC_FORM_UNSUPPORTED);
  }
  return DWARF_RES_OK;
}

I32 dwarf_formudata(const DWARF_ATTR* pAttr, U64* pValue) {
  if (pAttr == nullptr || pValue == nullptr) {
    return _ReportArgument(_AttrDebug(pAttr), "dwarf_formudata", LOC_FORM_ARGUMENT);
  }
  // Narrower than _UnsignedValue, which also names DW_FORM_addr and unit references among its
  // forms.
  if (_dwarf_form_is_unsigned(pAttr->Form)) {
    *pValue = pAttr->Value0.u;
  } else if (_dwarf_form_is_index(pAttr->Form)) {
    *pValue = pAttr->Value1.u;
  } else {
    return _ReportArgument(_AttrDebug(pAttr), "dwarf_formudata", LOC_FORM_UNSUPPORTED);
  }
  return DWARF_RES_OK;
}

I32 dwarf_formsdata(const DWARF_ATTR* pAttr, I64* pValue) {
  if (pAttr == nullptr || pValue == nullptr) {
    return _ReportArgument(_AttrDebug(pAttr), "dwarf_formsdata", LOC_FORM_ARGUMENT);
  }
  // Shares its conversion with dwarf_attrval_signed, but here a refused form is reported as a bad
  // argument.
  if (!_SignedValue(pAttr, pValue)) {
    return _ReportArgument(_AttrDebug(pAttr), "dwarf_formsdata", LOC_FORM_UNSUPPORTED);
  }
  return DWARF_RES_OK;
}

I32 dwarf_global_formref(const DWARF_ATTR* pAttr, U32* pOffset) {
  if (pAttr == nullptr || pOffset == nullptr) {
    return _ReportArgument(_AttrDebug(pAttr), "dwarf_global_formref", LOC_FORM_ARGUMENT);
  }
  U32 Form = pAttr->Form;
  // These forms already hold a section offset. Testing them before the reference class keeps the
  // unit's offset from being added to them.
  if (Form == DW_FORM_ref_addr || Form == DW_FORM_sec_offset || Form == DW_FORM_ref_sup4 ||
      Form == DW_FORM_ref_sup8) {
    *pOffset = (U32)pAttr->Value0.u;
  } else if (_IsUnitRefForm(Form) && pAttr->pDie != nullptr && pAttr->pDie->pUnit != nullptr) {
    *pOffset = (U32)(pAttr->pDie->pUnit->Offset + pAttr->Value0.u);
  } else if (_dwarf_form_is_index(Form)) {
    *pOffset = (U32)pAttr->Value1.u;
  } else {
    // A unit reference whose attribute has no DIE or unit has no base to count from, so it is not
    // taken by the reference branch above.
    return _ReportArgument(_AttrDebug(pAttr), "dwarf_global_formref", LOC_FORM_UNSUPPORTED);
  }
  return DWARF_RES_OK;
}

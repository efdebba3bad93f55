// Internals of the system variables shared by their files (table and store, value types,
// persistence) and white-box tests.
#pragma once

#include <vector>

#include <QByteArray>

#include "core/sysvar.h"

// One item of a choice list as the type operations read it.
struct SYSVAR_CHOICE {
  QByteArray Name; // up to the next ',' or '=', blanks included; at most 63 bytes
  I64 Value;       // its number, or the previous item's value plus one (0 for the first)
};

enum : I32 { SYSVAR_CHOICE_NAME_MAX = 63 };

// Reads a choice list into *paItem; 0, or -4 when it is malformed.
I32 SYSVAR_ParseChoices(const char* sList, std::vector<SYSVAR_CHOICE>* paItem);
// Reads a range "SysVarMin=<n>,SysVarMax=<n>" (keywords ignoring case, anything after the
// second number ignored); the bounds as 64-bit patterns. 0, or -4 when it is malformed.
I32 SYSVAR_ParseRange(const char* sRange, I64* pMin, I64* pMax);
// A number typed by the user: "0x" and hexadecimal digits, else (when AllowMinus) an
// optional '-' with blanks after it, then blanks and decimal digits; reading stops at the
// first other character. 0; -2 a '-' when it is not allowed; -3 more than 32 bits; -4 no
// digits.
I32 SYSVAR_ParseUserNumber(const char* sText, bool AllowMinus, I64* pValue);

// The stored form of a number: all 64 bits for u64 variables, else the low 32 bits,
// sign-extended for signed int variables and zero-extended for the others.
I64 SYSVAR_Widen(const SYSVAR* pVar, I64 Value);
bool SYSVAR_Is64(const SYSVAR* pVar);

// The store. LoadValue: false when the entry has no value location. StoreValue: the stored
// form of the value, and the shadow when asked; -1 without a value location; the changed
// set is not touched.
bool SYSVAR_LoadValue(const SYSVAR* pVar, I64* pValue);
I32 SYSVAR_StoreValue(const SYSVAR* pVar, I64 Value, bool AlsoShadow);
// Stores a text cut to 99 bytes at a character boundary, and the shadow when asked.
void SYSVAR_StoreText(const SYSVAR* pVar, const QByteArray& Text, bool AlsoShadow);
void SYSVAR_MarkChanged(const SYSVAR* pVar);
I64 SYSVAR_GetShadow(SYSVAR_ID Id);
QByteArray SYSVAR_GetShadowText(SYSVAR_ID Id);
const char* SYSVAR_GetDefaultText(SYSVAR_ID Id); // "" for other variables
// The longest start of a text of at most MaxBytes bytes that ends at a character boundary.
QByteArray SYSVAR_CutUtf8(const QByteArray& Text, int MaxBytes);

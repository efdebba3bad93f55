// TP_: the operations on a tracepoint record (TP, a plain record of the device layer): making
// it from a location text, its texts, and its line of the per-user file. Free functions on
// records passed by value; GUI thread.
#pragma once

#include <QString>

#include "core/types.h"
#include "device/devbp.h"

// The keys of a tracepoint's user-file line, by index. X(index name, key text)
// clang-format off
#define TP_USER_KEY_LIST(X) \
  X(TP_KEY_LOCATION, "Tracepoint") \
  X(TP_KEY_TYPE,     "Type") \
  X(TP_KEY_STATE,    "State")
// clang-format on
#define TP_USER_KEY_ENUM(Name, Text) Name,
enum TP_USER_KEY : int { TP_USER_KEY_LIST(TP_USER_KEY_ENUM) TP_NUM_USER_KEYS };
#undef TP_USER_KEY_ENUM

// The empty record: Addr all ones, every other field 0.
TP TP_Empty();
// Addr not all ones, or a valid source location.
bool TP_HoldsSomething(const TP& t);
// The record for a location text: a 32-bit hexadecimal address, else a source location with
// its line's first address (all ones without code). State is off; Symbol stays empty.
TP TP_FromText(U8 Op, const QString& Location);
// Full path and line, or "0x" and the address with the core's digits.
QString TP_GetLocationText(const TP& t);
// The function's name where the line's first address starts it, else the short location; or
// the address without prefix, grouped.
QString TP_GetLocationDisplayText(const TP& t);
// Always empty.
QString TP_GetExtrasText(const TP& t);
// The user-file value of a key (display texts); other indexes as TP_GetValueName.
QString TP_GetValueText(const TP& t, int Key);
// The same with constant names; empty for other indexes.
QString TP_GetValueName(const TP& t, int Key);
// The items that differ from the empty record.
QString TP_GetUserFileLine(const TP& t);
// The record of a line; a bad Type or State is logged and replaced by 0.
TP TP_FromUserFileLine(const QString& Line);

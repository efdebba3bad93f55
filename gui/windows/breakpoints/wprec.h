// WP_: the operations on a data breakpoint record (CWatchpoint, a plain record of the device
// layer): its texts, its line of the per-user file, its location parse and the argument lists
// of the data breakpoint commands. Free functions on records passed by value; GUI thread.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "core/types.h"
#include "device/devbp.h"

typedef QList<CWatchpoint> QWatchpoints;
Q_DECLARE_METATYPE(CWatchpoint)
Q_DECLARE_METATYPE(QWatchpoints)

// The keys of a data breakpoint's user-file line, by index. X(index name, key text)
// clang-format off
#define WP_USER_KEY_LIST(X) \
  X(WP_KEY_LOCATION,    "DataBreakpoint") \
  X(WP_KEY_ADDR_MASK,   "AddrMask") \
  X(WP_KEY_ACCESS_TYPE, "AccessType") \
  X(WP_KEY_ACCESS_SIZE, "AccessSize") \
  X(WP_KEY_MATCH_VALUE, "MatchValue") \
  X(WP_KEY_VALUE_MASK,  "ValueMask") \
  X(WP_KEY_STATE,       "State")
// clang-format on
#define WP_USER_KEY_ENUM(Name, Text) Name,
enum WP_USER_KEY : int { WP_USER_KEY_LIST(WP_USER_KEY_ENUM) WP_NUM_USER_KEYS };
#undef WP_USER_KEY_ENUM

// What ParseLocation found.
enum : int {
  WP_LOC_NONE = -1,   // nothing: Addr all ones
  WP_LOC_ADDR = 0,    // a hexadecimal address
  WP_LOC_SYMBOL = 1,  // an expression with a memory address; Symbol holds the text
  WP_LOC_SRCLINE = 2, // a source line's first address
};

// Registers CWatchpoint (also as "WP") and QWatchpoints with the meta-type system.
void WP_RegisterMetaTypes();

// The default record: state unknown, write access, no value condition, the rest 0.
CWatchpoint WP_Default();
// State not unknown and Addr not all ones.
bool WP_IsValid(const CWatchpoint& w);
// Same Addr, AddrMask, Value, ValueMask, AccessType and AccessSize.
bool WP_IsSame(const CWatchpoint& a, const CWatchpoint& b);

QString WP_GetSymbol(const CWatchpoint& w);
// The symbol text, else "0x" and the address with the core's digits.
QString WP_GetLocationText(const CWatchpoint& w);
// The symbol text, else the address with its ignored digits as "X", grouped.
QString WP_GetLocationDisplayText(const CWatchpoint& w);
// Access type and width, the address mask where the location cannot show it, the value
// condition; joined by ", ".
QString WP_GetDescription(const CWatchpoint& w);

// The text of one key: display texts, or with Names the constant names.
QString WP_GetKeyValue(const CWatchpoint& w, int Key, bool Names);
// The location item, then the items that differ from the default record.
QString WP_GetUserFileLine(const CWatchpoint& w);
// The record of a line; bad numbers leave defaults, bad constants give fall-backs with a
// warning. An address wider than the core's leaves Addr all ones.
CWatchpoint WP_FromUserFileLine(const QString& Line);

// Sets Addr (and Symbol) from a location text: WP_LOC_*.
int WP_ParseLocation(const QString& Text, CWatchpoint* pWP);
// The record for the data of a symbol expression; the default record for a function or an
// expression without memory address.
CWatchpoint WP_FromSymbol(const QString& Expr, I32 State, I32 AccessType, I32 AccessSize, U32 Value,
                          U64 ValueMask);

// The argument list of the data breakpoint commands for the record.
QStringList WP_GetCommandArgs(const CWatchpoint& w);
// The record of an argument list: the WP_LOC_* of its location, or -n when argument n-1 is bad.
// A source-line location takes its further arguments at the symbol positions.
int WP_FromCommandArgs(const QStringList& Args, CWatchpoint* pWP);
// Whether the record is the one the list names, comparing the fields the list gives.
bool WP_MatchesCommandArgs(const CWatchpoint& w, const QStringList& Args);

// CMDFRAME_: what the main window's command slots share: the session guards and their texts,
// the checked argument conversions and the failure texts from the message catalogue. A slot
// checks its argument count with ACTION_CheckArgCount, then its guards here, converts its
// arguments here, acts, and leaves its outcome in the command's result stores.
//
// GUI thread only.
#pragma once

#include <QString>

#include "core/msg.h"
#include "core/types.h"
#include "script/cmdbody.h"

class CDevice;

// Guards of a command, checked in the order of the bits. Columns: enumerator, bit, text.
// clang-format off
#define CMDFRAME_GUARD_LIST(X) \
  X(CMDFRAME_NEED_CONNECTED,    0x01, MSG_NOT_CONNECTED) \
  X(CMDFRAME_NEED_DISCONNECTED, 0x02, MSG_ALREADY_CONNECTED) \
  X(CMDFRAME_NEED_HALTED,       0x04, MSG_PROGRAM_RUNNING) \
  X(CMDFRAME_NEED_NO_STEP,      0x08, MSG_STEP_IN_PROGRESS)
// clang-format on
#define CMDFRAME_GUARD_ENUM(Name, Bit, Msg) Name = Bit,
enum CMDFRAME_GUARD : U32 {
  CMDFRAME_GUARD_LIST(CMDFRAME_GUARD_ENUM)
  // Put the reset marker into the arguments before a refusal (the step commands).
  CMDFRAME_MARK_REFUSAL = 0x100,
};
#undef CMDFRAME_GUARD_ENUM

// The catalogue text of a message without its full stop.
QString CMDFRAME_Text(MSG_ID Msg);
// Ends the command with a catalogue text (and a detail, shown only with several arguments).
void CMDFRAME_SetError(int Id, MSG_ID Msg, const QString& Detail = QString());
// Checks the guards against the device (null: not connected); false after setting the text
// of the first that fails.
bool CMDFRAME_CheckGuards(int Id, U32 Guards, const CDevice* pDevice);
// Conversions; false for text that is not wholly a number of the kind or beyond 64 bits.
// Hexadecimal digits, an optional "0x" prefix.
bool CMDFRAME_ParseHex(const QString& Text, U64* pValue);
// A C integer without sign: "0x" hexadecimal, a leading "0" octal, else decimal.
bool CMDFRAME_ParseAuto(const QString& Text, U64* pValue);
// A named value (constant name, alias, display text) or a number; -1 for anything else.
I64 CMDFRAME_GetConstValue(const QString& Text);
// The start address of a location (source line, symbol, address) resolved under the symbol
// database's mutex; false when it does not resolve.
bool CMDFRAME_ResolveLocation(const QString& Text, U64* pAddr);
// The one argument of a command that names a file: the path expanded and resolved by the file
// finder; false, with the result text set, for another argument count or a path that is
// neither a virtual file nor a regular file on disk (*pPath then holds the resolved path).
bool CMDFRAME_GetFileArg(int Id, QString* pPath);
// Bounded copy of an outside text (a device log or status line).
QString CMDFRAME_BoundedText(const char* sText, int MaxLen = 1024);

// Registers a member of the main window as the body of command Id. The window is looked up at
// each run: a body outlives the window it was made by.
template <class WINDOW> void CMDFRAME_RegisterMember(I32 Id, void (WINDOW::*pfBody)(int)) {
  CMDBODY_Register(Id, [pfBody](I32 RunId) {
    WINDOW* pMain = WINDOW::GetIfCreated();
    if (pMain == nullptr) return CMDBODY_SetNotAvailable(RunId);
    (pMain->*pfBody)(RunId);
  });
}

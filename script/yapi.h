// YAPI: the script commands. Every command that project scripts can call has an entry point
// (the interpreter's callback, registered under the command's prototype) and an
// implementation that turns the script's C arguments into the argument texts of the
// command's action, runs the action (ACTION_ExecuteFromScript), waits for what the action's
// slot has started and returns the action's result at the command's width.
//
// The commands are rows of one table (yapi_priv.h): action id, argument text forms, waits,
// result width; the prototype is the action table's (action_table.h). Only the target access family
// has implementations of its own that other modules call (the plug-in hosts read and write target
// memory through them).
//
// GUI thread only.
#pragma once

#include "core/types.h"
#include "script/action.h"

namespace YAPI {

// Reads one item of Size bytes (1, 2, 4 or 8) into pDest (host byte order) through the
// Target.ReadU8..ReadU64 actions: the number of bytes read, negative on failure; the
// destination is written only when the whole item was read. With ResetArgs the slot
// withdraws the action's arguments after success.
I64 TargetRead(U64 Addr, U8 Size, void* pDest, bool ResetArgs);
// Writes one item of Size bytes through Target.WriteU8..WriteU64; the action's result.
I64 TargetWrite(U64 Addr, U8 Size, U64 Value, bool ResetArgs);
// Reads up to Size bytes into pDest through Target.ReadMemory: the number of bytes read.
I64 TargetReadMemory(U64 Addr, U32 Size, void* pDest, bool ResetArgs);
// Target.GetReg: the command's stored result value, the register's value (0 when none was
// ever stored); the command reports its own failures. Target.SetReg: the command's result,
// after the register and memory write jobs when it succeeded. With ResetArgs the command
// withdraws its arguments after success.
I64 TargetGetReg(const QString& RegName, bool ResetArgs);
I64 TargetSetReg(const QString& RegName, U64 Value, bool ResetArgs);
// Register.Addr and Profile.Reset, registered with the interpreter under their prototypes.
I64 RegisterAddr(I64 sRegName);
I64 ProfileReset();

} // namespace YAPI

// The script entry point of an action, null when scripts cannot call it.
ACTION_SCRIPT_FUNC* YAPI_GetEntryPoint(int Id);

// Whether target memory may be accessed now: false while the application closes or the
// device thread does not run; true while the target is not connected or is halted; while it
// runs, true when background memory access is available, else false after the console
// warning "Invalid command usage: cannot access target memory: target not halted and
// background memory access not supported".
bool YAPI_CanAccessTargetMemory();

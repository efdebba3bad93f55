// SIMEXEC_: execution of a simulated board: the Unicorn hooks, run slices and exact steps,
// exception entry and return, halts. Internal to the board: sim_board.cpp calls it with the
// core lock held (the target thread during a run, a caller's thread for steps and resets).
#pragma once

#include <mutex>

#include "core/types.h"

struct SIMBOARD;

void SIMEXEC_InstallHooks(SIMBOARD* b);
void SIMEXEC_FreeHooks(SIMBOARD* b); // before the emulator closes
void SIMEXEC_RunOnce(SIMBOARD* b);   // one slice or one exact step of a running core
// Holds a paced board back until real time catches up with simulated time.
void SIMEXEC_Pace(SIMBOARD* b, std::unique_lock<std::timed_mutex>& Lock);
// Lets simulated time pass for a sleeping core until something wakes it.
void SIMEXEC_SleepStep(SIMBOARD* b, std::unique_lock<std::timed_mutex>& Lock);
void SIMEXEC_ResetCore(SIMBOARD* b); // core and peripherals to their reset state, halted
void SIMEXEC_StepOne(SIMBOARD* b);   // one instruction of a halted core
void SIMEXEC_HaltNow(SIMBOARD* b, U32 Cause);
// Acts on SIMPER_EFF_* bits of a peripheral access.
void SIMEXEC_OnPeripheralEffects(SIMBOARD* b, U32 Eff);
U32 SIMEXEC_ReadUcReg(SIMBOARD* b, int UcReg);
void SIMEXEC_WriteUcReg(SIMBOARD* b, int UcReg, U32 Value);
// Drops translated code of the range after the debugger wrote memory.
void SIMEXEC_InvalidateCode(SIMBOARD* b, U32 Addr, U32 NumBytes);

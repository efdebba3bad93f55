// The command waits: after a command's slot has scheduled device jobs or started a window
// update, a script implementation waits here for the effect. Every wait processes pending
// events without user input and yields in each pass; all but the job wait end early when the
// application-exit flag is set (device/devsession.h).
//
// GUI thread only.
#pragma once

#include "core/types.h"

enum : I32 {
  CMDWAIT_HALT_TIMEOUT_MS = 100,       // _WaitForTargetHaltedOrTO
  CMDWAIT_BPWIN_TIMEOUT_MS = 5000,     // _WaitForBpWinUpdateComplete
  CMDWAIT_STARTUP_TIMEOUT_MS = 120000, // _WaitForDebugSessionStartupCompletion
  CMDWAIT_MAX_DRAINED_EVENTS = 100,    // events _ScheduleJobAndWait dispatches at most
};

// Whether the breakpoint window is still refreshing; installed by the window framework's
// owner of that window. Null: the window is not updating.
typedef bool CMDWAIT_IS_UPDATING_FUNC();
void CMDWAIT_SetBpWinIsUpdatingFunc(CMDWAIT_IS_UPDATING_FUNC* pfIsUpdating);

// Waits for the first queued (else the running) job of the type, then dispatches events up to
// its completion (at most 100); the device wait's value cut to 32 bits.
int _ScheduleJobAndWait(int JobType, bool ProcessGuiEvents);
// True when the target is halted or not connected; false after 100 ms or on exit.
bool _WaitForTargetHaltedOrTO();
// True when the breakpoint window has finished updating; false after 5000 ms or on exit. The
// wait delivers device events itself, so it ends also inside a hook that an event runs.
bool _WaitForBpWinUpdateComplete();
// True while a debug session's start-up is still to come or under way.
bool _IsDebugSessionStartupPending();
// 0 when the start-up has completed (or none was pending); -1 when the target stopped short of
// the start-up point, after 120000 ms or on exit.
int _WaitForDebugSessionStartupCompletion();
